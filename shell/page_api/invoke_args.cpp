/*
 * Builds the uniform "invalid args" error text and reads one string argument from an invoke. A
 * bytes payload, a payload that is not a JSON object or lacks the key, and a value that is not a
 * string each fail with their own reason, wrapped in that text.
 */
#include "shell/page_api/invoke_args.hpp"

#include "shell/page_api/args.hpp"

namespace shell {

std::string invalid_args_message(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

Result<std::string> string_argument(const Invoke& invoke, std::string_view key) {
  const std::string k(key);
  // A bytes payload carries no keys, so it fails before any JSON is touched; the std::get below
  // relies on this check.
  if (std::holds_alternative<std::vector<std::uint8_t>>(invoke.payload)) {
    return fail(invalid_args_message(invoke.command, key,
                                     "command " + invoke.command + " expected a value for key " + k +
                                         " but the IPC call used a bytes payload"));
  }
  const auto& args = std::get<nlohmann::json>(invoke.payload);
  if (!args.is_object() || !args.contains(k))
    return fail(invalid_args_message(invoke.command, key, "command " + invoke.command + " missing required key " + k));
  const auto& value = args.at(k);
  if (!value.is_string())
    return fail(invalid_args_message(invoke.command, key, "invalid type: " + page_api::describe_value(value) + ", expected a string"));
  return value.get<std::string>();
}

}  // namespace shell
