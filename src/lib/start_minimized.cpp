/*
 * Decides whether the program starts minimized by reading a flag file in the app configuration
 * directory. The flag is on only when the file is valid UTF-8 and its content, with Unicode
 * White_Space trimmed from both ends, is exactly "1". Trimming uses GLib's UTF-8 helpers: it steps
 * forward from the front, and at the end it backs up over continuation bytes to each character's
 * lead byte.
 */
#include "src/lib/start_minimized.hpp"

#include <glib.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace qelm {
namespace {

// These are the code points of Unicode's White_Space property; U+2000 to U+200A is the one range
// among them.
bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The character at `pos`, when a whole valid one starts there.
std::optional<char32_t> char_at(std::string_view text, std::size_t pos) {
  // GLib returns -1 for an invalid sequence and -2 for one cut short by the end of the text; both
  // become none.
  const gunichar c = g_utf8_get_char_validated(text.data() + pos, static_cast<gssize>(text.size() - pos));
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return std::nullopt;
  return static_cast<char32_t>(c);
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto c = char_at(text, begin);
    if (!c || !is_white_space(*c)) break;
    // The character was just validated, so advancing by its lead byte's length stays within the
    // text.
    begin += g_utf8_skip[static_cast<unsigned char>(text[begin])];
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    // Cutting the text at end keeps the decode to the trailing character. For example, with "1 "
    // and end 2, start is 1, the space matches, and end becomes 1.
    auto c = char_at(text.substr(0, end), start);
    if (!c || !is_white_space(*c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool flag_text_means_minimized(std::string_view text) {
  // Invalid UTF-8 anywhere in the file, not only at the ends, means not minimized.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
  return trim_unicode_white_space(text) == "1";
}

std::optional<std::filesystem::path> start_minimized_path(const shell::App& app) {
  auto dir = app.app_config_dir();
  if (!dir) return std::nullopt;
  return *dir / START_MINIMIZED_FILE;
}

bool is_start_minimized(const shell::App& app) {
  auto path = start_minimized_path(app);
  if (!path) return false;
  std::error_code ec;
  // A missing file, a directory, or any error while checking counts as not minimized.
  if (!std::filesystem::is_regular_file(*path, ec)) return false;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only a hard read error (badbit) counts as failure.
  if (in.bad()) return false;
  return flag_text_means_minimized(text);
}

}  // namespace qelm
