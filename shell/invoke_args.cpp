/*
 * Reads one required string argument from an IPC call's JSON payload, with error texts that name
 * the command, the key and why the value was refused. Every failure goes through
 * invalid_args_message, so each message reads "invalid args `key` for command `cmd`: reason".
 */
#include <string>

#include "shell/invoke.hpp"

namespace shell {
namespace {

// The JSON reader's description of a value that is not what was expected.
std::string describe_unexpected(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string: return "string " + value.dump();
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "unexpected value";
  }
}

}  // namespace

std::string invalid_args_message(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

Result<std::string> string_argument(const Invoke& invoke, std::string_view key) {
  const std::string k(key);
  // A bytes payload carries no keys, so it is refused before any lookup, with its own reason.
  if (std::holds_alternative<std::vector<std::uint8_t>>(invoke.payload)) {
    return fail(invalid_args_message(invoke.command, key,
                                     "command " + invoke.command + " expected a value for key " + k +
                                         " but the IPC call used a bytes payload"));
  }
  const auto& args = std::get<nlohmann::json>(invoke.payload);
  // A payload that is not a JSON object is reported the same way as a missing key.
  if (!args.is_object() || !args.contains(k))
    return fail(invalid_args_message(invoke.command, key, "command " + invoke.command + " missing required key " + k));
  const auto& value = args.at(k);
  if (!value.is_string())
    return fail(invalid_args_message(invoke.command, key, "invalid type: " + describe_unexpected(value) + ", expected a string"));
  return value.get<std::string>();
}

}  // namespace shell
