// Reading a page command's argument object, with the error texts pages see:
// "invalid args `<key>` for command `<command>`: <reason>". Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/base/error.hpp"

namespace shell::page_api {

// The text a channel argument travels as: "__CHANNEL__:<callback id>".
inline constexpr std::string_view CHANNEL_PREFIX = "__CHANNEL__:";

// "null", "string \"x\"", "integer `3`", "map", ... as the messages name a value.
std::string describe_value(const nlohmann::json& value);

class Args {
 public:
  // `payload` is the call's JSON argument object, which must outlive the Args (it is not
  // copied); `bytes_payload` is true when the page sent raw bytes instead (every key then
  // reads as an error).
  Args(std::string command, const nlohmann::json& payload, bool bytes_payload = false);

  const std::string& command() const { return command_; }

  // The value under `key`, or null when the key is absent.
  const nlohmann::json* find(std::string_view key) const;
  bool has(std::string_view key) const;  // present and not null

  Result<std::string> string(std::string_view key) const;
  // Absent and null both read as none.
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::optional<bool>> optional_boolean(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  Result<std::int64_t> integer(std::string_view key) const;
  Result<std::uint32_t> u32(std::string_view key) const;
  Result<std::optional<std::uint32_t>> optional_u32(std::string_view key) const;
  Result<std::vector<std::string>> strings(std::string_view key) const;
  // A JSON array of numbers 0..255.
  Result<std::vector<std::uint8_t>> bytes(std::string_view key) const;
  // The callback id of a channel argument ("__CHANNEL__:<id>").
  Result<std::uint64_t> channel(std::string_view key) const;
  // A resource id (a whole number from 1 up).
  Result<std::uint32_t> rid(std::string_view key = "rid") const;
  // Any value; an error when absent.
  Result<nlohmann::json> value(std::string_view key) const;
  // An object member (pointing into the same payload), or an error naming it.
  Result<Args> object(std::string_view key) const;

  // The error for `key` with `reason`, in the pages' wording.
  Error error(std::string_view key, std::string_view reason) const;
  Error missing(std::string_view key) const;
  Error wrong_type(std::string_view key, const nlohmann::json& value, std::string_view expected) const;

 private:
  Result<const nlohmann::json*> required(std::string_view key) const;
  std::string command_;
  const nlohmann::json* payload_;
  bool bytes_payload_;
};

// Reads a byte array (numbers 0..255) from any JSON value; the error is the bare reason.
Result<std::vector<std::uint8_t>> bytes_from_json(const nlohmann::json& value);

// Parses "__CHANNEL__:<id>" (id a decimal number without sign).
std::optional<std::uint64_t> parse_channel(std::string_view text);

}  // namespace shell::page_api
