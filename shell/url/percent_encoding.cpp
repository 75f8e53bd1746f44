/*
 * Answers encode-set membership from a compile-time table of the 128 ASCII bytes, one bit per
 * EncodeSet, and builds percent-encoding and decoding on that table. Encoding checks the table
 * byte by byte and writes "%XY" with upper-case hex. Decoding accepts hex digits in either case
 * and copies malformed escapes through unchanged.
 */
#include "shell/url/percent_encoding.hpp"

#include <array>
#include <cstdint>

namespace shell::url {

namespace {

// One bit per set for each ASCII byte, built once at compile time.
using Table = std::array<std::uint8_t, 128>;

// The bit index is the enumerator's position, so c0_control is bit 0 and form_urlencoded is bit 7,
// which still fits the 8-bit table entry.
constexpr std::uint8_t bit(EncodeSet set) { return static_cast<std::uint8_t>(1u << static_cast<int>(set)); }

constexpr Table make_table() {
  Table t{};
  const auto add = [&t](EncodeSet from, std::string_view chars) {
    // A set includes every set before it in this chain.
    for (char c : chars) t[static_cast<unsigned char>(c)] |= bit(from);
  };
  // C0 controls and DEL get 0xFF, which puts them in every set, c0_control included; no other byte
  // carries bit 0.
  for (int c = 0; c < 0x20; ++c) t[c] = 0xFF;
  t[0x7F] = 0xFF;
  // fragment: C0 + space " < > `
  add(EncodeSet::fragment, " \"<>`");
  // query: C0 + space " # < >
  add(EncodeSet::query, " \"#<>");
  add(EncodeSet::special_query, " \"#<>'");
  // path: query + ? ^ ` { }
  add(EncodeSet::path, " \"#<>?^`{}");
  // userinfo: path + / : ; = @ [ \ ] ^ |
  add(EncodeSet::userinfo, " \"#<>?^`{}/:;=@[\\]|");
  // component: userinfo + $ % & + ,
  add(EncodeSet::component, " \"#<>?^`{}/:;=@[\\]|$%&+,");
  // form: component + ! ' ( ) ~
  add(EncodeSet::form_urlencoded, " \"#<>?^`{}/:;=@[\\]|$%&+,!'()~");
  return t;
}

constexpr Table kTable = make_table();

constexpr char kHex[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  // Bytes 0x80 and up lie outside the 128-entry table and are encoded in every set.
  if (byte >= 0x80) return true;
  return (kTable[byte] & bit(set)) != 0;
}

void percent_encode_append(std::string& out, std::string_view utf8, EncodeSet set, bool space_as_plus) {
  for (char ch : utf8) {
    const auto byte = static_cast<unsigned char>(ch);
    if (space_as_plus && byte == ' ') {
      out.push_back('+');
    } else if (in_encode_set(byte, set)) {
      out.push_back('%');
      // High nibble, then low nibble: byte 0xE9 gives "%E9".
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
}

std::string percent_encode(std::string_view utf8, EncodeSet set) {
  std::string out;
  out.reserve(utf8.size());
  percent_encode_append(out, utf8, set);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" with fewer than two characters after it, or followed by a non-hex digit as in "%4G",
    // is copied as a literal.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace shell::url
