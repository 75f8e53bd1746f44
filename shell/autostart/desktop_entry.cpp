/*
 * Encodes values for a desktop entry file. desktop_exec_value quotes each argument with
 * quote_argument, joins them with single spaces, and only then runs the whole line through
 * desktop_string_value. The backslashes added by quoting are therefore doubled again: the argument
 * $HOME becomes "\$HOME" after quoting and "\\$HOME" in the file.
 */
#include "shell/autostart/desktop_entry.hpp"

#include <glib.h>

namespace shell {
namespace {

bool is_reserved(char c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '\r': case '"': case '\'': case '\\': case '>': case '<': case '~':
    case '|': case '&': case ';': case '$': case '*': case '?': case '#': case '(': case ')': case '`':
      return true;
    default:
      return false;
  }
}

// C0 control characters other than tab, newline and carriage return, plus DEL. Those three are
// allowed because desktop_string_value escapes them.
bool is_forbidden_control(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f; }

std::string quote_argument(std::string_view arg) {
  // An empty argument is quoted too, so it stays a separate, empty argument instead of vanishing
  // between two spaces.
  bool needs_quotes = arg.empty();
  for (char c : arg) needs_quotes = needs_quotes || is_reserved(c);
  std::string out;
  if (needs_quotes) out += '"';
  for (char c : arg) {
    if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
    // Doubled whether or not the argument is quoted, so 50% gives 50%%.
    if (c == '%') out += '%';
  }
  if (needs_quotes) out += '"';
  return out;
}

}  // namespace

Result<std::string> desktop_string_value(std::string_view text) {
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return fail("not valid UTF-8 text");
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_forbidden_control(static_cast<unsigned char>(c))) return fail("a control character in a desktop entry value");
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      // Only a space at the very start needs \s; later spaces are written as they are.
      case ' ': out += i == 0 ? "\\s" : " "; break;
      default: out += c;
    }
  }
  return out;
}

Result<std::string> desktop_exec_value(const std::vector<std::string>& command) {
  if (command.empty() || command.front().empty()) return fail("no program to start");
  if (command.front().find('=') != std::string::npos) return fail("a program name with '=' cannot be started from a desktop entry");
  std::string line;
  for (const auto& arg : command) {
    if (!line.empty()) line += ' ';
    line += quote_argument(arg);
  }
  return desktop_string_value(line);
}

}  // namespace shell
