/*
 * Reads typed arguments out of a page call's JSON payload. Args points at the payload rather than
 * owning it. Every typed getter goes through required(), which refuses bytes payloads and missing
 * keys. The optional_ getters treat an absent or null key as no value but still reject a wrong
 * type. Each error reads "invalid args `key` for command `cmd`: reason", and the reason names the
 * value found, using describe_value.
 */
#include "shell/page_api/args.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace shell::page_api {

// Names a value for error texts: scalars appear with their value, arrays and objects only by kind.
std::string describe_value(const nlohmann::json& value) {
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

// Only the payload's address is kept, so the JSON must outlive this Args and any Args made from it
// by object().
Args::Args(std::string command, const nlohmann::json& payload, bool bytes_payload)
    : command_(std::move(command)), payload_(&payload), bytes_payload_(bytes_payload) {}

Error Args::error(std::string_view key, std::string_view reason) const {
  return Error("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason));
}

Error Args::missing(std::string_view key) const {
  return error(key, "command " + command_ + " missing required key " + std::string(key));
}

Error Args::wrong_type(std::string_view key, const nlohmann::json& value, std::string_view expected) const {
  return error(key, "invalid type: " + describe_value(value) + ", expected " + std::string(expected));
}

const nlohmann::json* Args::find(std::string_view key) const {
  // A bytes payload or a non-object payload has no keys, so every lookup misses.
  if (bytes_payload_ || !payload_->is_object()) return nullptr;
  auto it = payload_->find(key);
  return it == payload_->end() ? nullptr : &*it;
}

bool Args::has(std::string_view key) const {
  const auto* v = find(key);
  // A key set to null counts as absent.
  return v && !v->is_null();
}

Result<const nlohmann::json*> Args::required(std::string_view key) const {
  // Checked before the lookup, so a bytes payload is not reported as a missing key.
  if (bytes_payload_)
    return std::unexpected(error(key, "command " + command_ + " expected a value for key " + std::string(key) +
                                          " but the IPC call used a bytes payload"));
  const auto* v = find(key);
  if (!v) return std::unexpected(missing(key));
  return v;
}

Result<std::string> Args::string(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_string()) return std::unexpected(wrong_type(key, **v, "a string"));
  return (*v)->get<std::string>();
}

Result<std::optional<std::string>> Args::optional_string(std::string_view key) const {
  // For example, {"title": null} gives an empty optional, while {"title": 5} gives an error.
  if (!has(key)) return std::optional<std::string>{};
  auto s = string(key);
  if (!s) return std::unexpected(s.error());
  return std::optional<std::string>(std::move(*s));
}

Result<bool> Args::boolean(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_boolean()) return std::unexpected(wrong_type(key, **v, "a boolean"));
  return (*v)->get<bool>();
}

Result<std::optional<bool>> Args::optional_boolean(std::string_view key) const {
  if (!has(key)) return std::optional<bool>{};
  auto b = boolean(key);
  if (!b) return std::unexpected(b.error());
  return std::optional<bool>(*b);
}

Result<double> Args::number(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_number()) return std::unexpected(wrong_type(key, **v, "a number"));
  // Integers are accepted too and come back as doubles.
  double d = (*v)->get<double>();
  if (!std::isfinite(d)) return std::unexpected(wrong_type(key, **v, "a finite number"));
  return d;
}

Result<std::int64_t> Args::integer(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(v.error());
  const auto& j = **v;
  // is_number_integer also holds for unsigned values. An unsigned value above the int64 maximum,
  // such as 2^63, is refused instead of wrapping.
  if (j.is_number_integer()) {
    if (j.is_number_unsigned() && j.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      return std::unexpected(wrong_type(key, j, "i64"));
    return j.get<std::int64_t>();
  }
  // Page scripts send whole numbers as doubles at times (1e3, 2.0): take them when exact.
  if (j.is_number_float()) {
    double d = j.get<double>();
    // For example, 1e3 gives 1000 and 2.0 gives 2, while 1.5 and magnitudes from
    // 9.007199254740992e15 up fall through to the error.
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.007199254740992e15) return std::int64_t(d);
  }
  return std::unexpected(wrong_type(key, j, "i64"));
}

Result<std::uint32_t> Args::u32(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(v.error());
  // required() runs first, so a missing key or a bytes payload reports its own reason. Any other
  // failure, such as 1.5, -1 or 4294967296, is reported as not a u32.
  auto n = integer(key);
  if (!n || *n < 0 || *n > std::int64_t(std::numeric_limits<std::uint32_t>::max()))
    return std::unexpected(wrong_type(key, **v, "u32"));
  return std::uint32_t(*n);
}

Result<std::optional<std::uint32_t>> Args::optional_u32(std::string_view key) const {
  if (!has(key)) return std::optional<std::uint32_t>{};
  auto n = u32(key);
  if (!n) return std::unexpected(n.error());
  return std::optional<std::uint32_t>(*n);
}

Result<std::vector<std::string>> Args::strings(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_array()) return std::unexpected(wrong_type(key, **v, "a sequence of strings"));
  std::vector<std::string> out;
  for (const auto& item : **v) {
    // The first non-string item fails the whole list, and the error describes that item.
    if (!item.is_string()) return std::unexpected(wrong_type(key, item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<std::vector<std::uint8_t>> bytes_from_json(const nlohmann::json& value) {
  if (!value.is_array()) return fail("invalid type: " + describe_value(value) + ", expected a sequence of bytes");
  std::vector<std::uint8_t> out;
  out.reserve(value.size());
  for (const auto& item : value) {
    // Only integers count: 3.0 is refused even though it is whole, and -1 is refused here, before
    // the value is read as unsigned.
    if (!item.is_number_unsigned() && !(item.is_number_integer() && item.get<std::int64_t>() >= 0))
      return fail("invalid value: " + describe_value(item) + ", expected u8");
    auto n = item.get<std::uint64_t>();
    // For example, [0, 255] passes and 256 fails.
    if (n > 255) return fail("invalid value: " + describe_value(item) + ", expected u8");
    out.push_back(std::uint8_t(n));
  }
  return out;
}

Result<std::vector<std::uint8_t>> Args::bytes(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(v.error());
  auto out = bytes_from_json(**v);
  // The key and command are put in front of the reason from bytes_from_json.
  if (!out) return std::unexpected(error(key, out.error().message));
  return out;
}

std::optional<std::uint64_t> parse_channel(std::string_view text) {
  // The text must start with CHANNEL_PREFIX and go on with decimal digits alone.
  if (!text.starts_with(CHANNEL_PREFIX)) return std::nullopt;
  text.remove_prefix(CHANNEL_PREFIX.size());
  // Twenty digits cover every uint64. from_chars rejects values that still overflow, and the end
  // check refuses a sign or trailing text.
  if (text.empty() || text.size() > 20) return std::nullopt;  // from_chars catches overflow
  std::uint64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

Result<std::uint64_t> Args::channel(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(v.error());
  if ((*v)->is_string()) {
    // A non-string, or a string that does not parse, falls through to the same error, which shows
    // the expected "prefix<id>" form.
    if (auto id = parse_channel((*v)->get_ref<const std::string&>())) return *id;
  }
  return std::unexpected(error(key, "invalid value: " + describe_value(**v) + ", expected a channel (\"" +
                                        std::string(CHANNEL_PREFIX) + "<id>\")"));
}

Result<std::uint32_t> Args::rid(std::string_view key) const {
  auto n = u32(key);
  if (!n) return std::unexpected(n.error());
  // 0 is never a resource id; the rest of the u32 range passes.
  if (*n == 0) return std::unexpected(error(key, "invalid value: integer `0`, expected a resource id"));
  return *n;
}

Result<nlohmann::json> Args::value(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(v.error());
  // Returns a copy of the value, of any JSON type, null included.
  return **v;
}

Result<Args> Args::object(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_object()) return std::unexpected(wrong_type(key, **v, "a map"));
  // The nested Args uses the same command name in its errors and points into the parent's payload.
  return Args(command_, **v);
}

}  // namespace shell::page_api
