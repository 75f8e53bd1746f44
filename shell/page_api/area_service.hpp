// The shell's own page areas ("app", "event", "image", "menu", "path", "resources", "tray",
// "webview", "window") as services, and the way each answers its commands.
// Main thread: services are made before the application is built and answer page calls
// on the main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app/service.hpp"
#include "shell/bridge/invoke.hpp"
#include "shell/page_api/page_context.hpp"

namespace shell::page_api {

// A command that answers at once: its value, or the error text the page's call rejects with.
using CommandFn = std::function<Result<nlohmann::json>(Invoke&)>;
using CommandTable = std::map<std::string_view, CommandFn, std::less<>>;

class AreaService : public Service {
 public:
  explicit AreaService(std::shared_ptr<PageApi> api) : api_(std::move(api)) {}
  Result<void> init(App&) override { return {}; }
  bool handle_page_command(std::string_view command, Invoke& invoke) override;
  const std::shared_ptr<PageApi>& api() const { return api_; }

 protected:
  // Filled by each area's constructor.
  CommandTable commands_;
  std::shared_ptr<PageApi> api_;
};

// Runs `work` on the async runtime and answers the page with its outcome on the main thread,
// after `after` (which also runs when the work cannot be started). Main thread.
void run_off_main(const Invoke& invoke, std::function<Result<nlohmann::json>()> work,
                  std::function<void()> after = {});

// Every area service, sharing one PageApi, in the order the builder registers them.
std::vector<std::unique_ptr<Service>> make_page_api_services();

}  // namespace shell::page_api
