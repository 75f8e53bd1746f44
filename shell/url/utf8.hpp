// UTF-8 helpers shared by the URL parser and the URL pattern code.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace shell::url::utf8 {

// Decodes UTF-8 to code points; every ill-formed sequence becomes U+FFFD,
// as a browser does when it turns bytes into a string.
std::u32string decode(std::string_view text);

void append(std::string& out, char32_t code_point);
std::string encode(std::u32string_view code_points);

// `text` with every ill-formed sequence replaced by U+FFFD.
std::string sanitize(std::string_view text);

inline bool is_ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Number of code points in well-formed UTF-8.
inline std::size_t length(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace shell::url::utf8
