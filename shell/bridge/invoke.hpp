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
#include "shell/base/error.hpp"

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

// True when the handler took the command (and answers it through resolve/reject).
using PageCommandHandler = std::function<bool(Invoke&)>;

// Reads the named argument as a string, with the JSON reader's error texts.
Result<std::string> string_argument(const Invoke& invoke, std::string_view key);

// "invalid args `<key>` for command `<command>`: <reason>"
std::string invalid_args_message(std::string_view command, std::string_view key, std::string_view reason);

}  // namespace shell
