// A page's call of a named command, as the command bridge hands it to a handler (main thread).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/acl/access_authority.hpp"
#include "shell/app/app.hpp"
#include "shell/app/service.hpp"

namespace shell {

using InvokePayload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

struct Invoke {
  std::string command;
  InvokePayload payload;
  App app;
  std::string window_label;
  std::string webview_label;
  std::function<void(nlohmann::json)> resolve;
  std::function<void(std::string)> reject;
  std::vector<acl::CommandGrant> grants;  // the access entries that admitted the call
};

}  // namespace shell
