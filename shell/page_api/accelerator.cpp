/*
 * Splits the text on '+' and trims each part. Every part but the last is read as a modifier and
 * the last as the key, then the GTK modifier tags and the key name are joined. Names match
 * regardless of case, a repeated modifier is written once, and any unknown part fails the whole
 * accelerator with a message that quotes it.
 */
#include "shell/page_api/accelerator.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace shell::page_api {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

std::string trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

// Takes an already lower-cased name. Null means the name is no modifier, which gtk_accelerator
// also uses to tell "Ctrl+Shift" (no key) from an unknown key.
const char* modifier(const std::string& name) {
  static constexpr std::array<std::pair<std::string_view, const char*>, 13> table{{
      {"cmdorctrl", "<Control>"}, {"commandorcontrol", "<Control>"}, {"cmdorcontrol", "<Control>"},
      {"commandorctrl", "<Control>"}, {"ctrl", "<Control>"}, {"control", "<Control>"},
      {"shift", "<Shift>"}, {"alt", "<Alt>"}, {"option", "<Alt>"},
      {"super", "<Super>"}, {"cmd", "<Super>"}, {"command", "<Super>"}, {"meta", "<Super>"},
  }};
  for (const auto& [n, gtk] : table)
    if (n == name) return gtk;
  return nullptr;
}

std::string key_name(const std::string& raw) {
  // One character: a letter or digit becomes itself lower-cased ("Q" -> "q"), and a listed
  // punctuation mark becomes its GTK name ("+" -> "plus"). An empty result means the key is
  // unknown.
  if (raw.size() == 1) {
    unsigned char c = static_cast<unsigned char>(raw[0]);
    if (std::isalnum(c)) return std::string(1, char(std::tolower(c)));
    static constexpr std::array<std::pair<char, const char*>, 13> punctuation{{
        {',', "comma"}, {'.', "period"}, {'=', "equal"}, {'-', "minus"}, {'/', "slash"}, {';', "semicolon"},
        {'\'', "apostrophe"}, {'[', "bracketleft"}, {']', "bracketright"}, {'\\', "backslash"}, {'`', "grave"},
        {'+', "plus"}, {'*', "asterisk"},
    }};
    for (const auto& [ch, name] : punctuation)
      if (ch == raw[0]) return name;
    return "";
  }
  const std::string name = lower(raw);
  // "KeyA" -> "a" and "Digit7" -> "7", taking only the single character after the prefix.
  if (name.size() == 4 && name.starts_with("key") && std::isalpha(static_cast<unsigned char>(name[3])))
    return name.substr(3);
  if (name.size() == 6 && name.starts_with("digit") && std::isdigit(static_cast<unsigned char>(name[5])))
    return name.substr(5);
  // Function keys: "f12" gives n = 12 and so "F12", while "f0", "f25" or "f1x" give an empty
  // result.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    int n = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return "";
      n = n * 10 + (name[i] - '0');
    }
    return n >= 1 && n <= 24 ? "F" + std::to_string(n) : "";
  }
  static constexpr std::array<std::pair<std::string_view, const char*>, 21> named{{
      {"enter", "Return"}, {"return", "Return"}, {"space", "space"}, {"tab", "Tab"}, {"escape", "Escape"},
      {"esc", "Escape"}, {"backspace", "BackSpace"}, {"delete", "Delete"}, {"del", "Delete"},
      {"insert", "Insert"}, {"home", "Home"}, {"end", "End"}, {"pageup", "Page_Up"}, {"pagedown", "Page_Down"},
      {"up", "Up"}, {"down", "Down"}, {"left", "Left"}, {"right", "Right"}, {"plus", "plus"}, {"minus", "minus"},
      {"equal", "equal"},
  }};
  std::string_view bare = name;
  // "ArrowUp" and "Up" both reach the table as "up".
  if (bare.starts_with("arrow")) bare.remove_prefix(5);
  for (const auto& [n, gtk] : named)
    if (n == bare) return gtk;
  return "";
}

}  // namespace

Result<std::string> gtk_accelerator(std::string_view accelerator) {
  const std::string quoted = "invalid accelerator `" + std::string(accelerator) + "`: ";
  // "+" as the key itself ("Ctrl++") is the one part that may be empty after a split.
  std::vector<std::string> parts;
  std::string_view rest = accelerator;
  while (true) {
    std::size_t plus = rest.find('+');
    if (plus == std::string_view::npos) {
      // The last part is what follows the final '+', or the whole text when there is no '+'.
      parts.push_back(trim(rest));
      break;
    }
    parts.push_back(trim(rest.substr(0, plus)));
    rest.remove_prefix(plus + 1);
  }
  // "Ctrl++" splits into "Ctrl", "", "": the two trailing empty parts stand for the '+' key, which
  // gives "Ctrl", "+".
  if (parts.size() >= 2 && parts.back().empty() && parts[parts.size() - 2].empty()) {
    parts.pop_back();
    parts.back() = "+";
  }
  // "Ctrl+" or an empty text still ends in an empty part.
  if (parts.empty() || parts.back().empty()) return fail(quoted + "it names no key");

  std::string modifiers;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const char* gtk = modifier(lower(parts[i]));
    if (!gtk) return fail(quoted + "unknown modifier `" + parts[i] + "`");
    // "Ctrl+Control+A" yields "<Control>a", with one tag per modifier.
    if (modifiers.find(gtk) == std::string::npos) modifiers += gtk;
  }
  std::string key = key_name(parts.back());
  if (key.empty()) {
    if (modifier(lower(parts.back()))) return fail(quoted + "it names no key");
    return fail(quoted + "unknown key `" + parts.back() + "`");
  }
  return modifiers + key;
}

}  // namespace shell::page_api
