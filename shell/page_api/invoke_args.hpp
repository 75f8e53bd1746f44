// Reading an invoke's argument where a handler needs no more than one string (main thread).
#pragma once

#include <string>
#include <string_view>

#include "shell/base/error.hpp"
#include "shell/bridge/invoke.hpp"

namespace shell {

// Reads the named argument as a string, with the JSON reader's error texts.
Result<std::string> string_argument(const Invoke& invoke, std::string_view key);

// "invalid args `<key>` for command `<command>`: <reason>"
std::string invalid_args_message(std::string_view command, std::string_view key, std::string_view reason);

}  // namespace shell
