// Host parsing and serialisation (domains, IPv4, IPv6, opaque and empty
// hosts) as the URL standard defines them. Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell::url {

enum class HostKind : std::uint8_t { domain, ipv4, ipv6, opaque, empty };

// A parsed host, kept in its serialised form.
struct Host {
  HostKind kind = HostKind::empty;
  std::string serialized;
};

inline bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

inline bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// The host parser: `input` is UTF-8; `is_opaque` for non-special URLs.
std::optional<Host> parse_host(std::string_view input, bool is_opaque);

std::optional<std::uint32_t> parse_ipv4(std::string_view input);
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);
// Without the surrounding brackets.
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address);

}  // namespace shell::url
