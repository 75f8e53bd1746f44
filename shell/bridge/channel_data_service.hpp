// The bridge's own service: holds data that the shell hands to a page's channel and that
// the page fetches with "plugin:__bridge|fetch_channel_data" (main thread).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "shell/app/service.hpp"

namespace shell {

class ChannelDataService : public Service {
 public:
  std::string_view name() const override { return "__bridge"; }
  Result<void> init(App&) override { return {}; }
  bool handle_page_command(std::string_view command, Invoke& invoke) override;

  // Any thread: keeps `data` until a page fetches it once; returns its id.
  std::uint64_t put(nlohmann::json data);

 private:
  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, nlohmann::json> pending_;
};

}  // namespace shell
