/*
 * Scans the endpoint address from left to right, copying characters. At an opening brace pair it
 * tries each known name followed by a closing pair. A match is replaced by its value and skipped
 * over as a whole; otherwise one character is copied and the scan resumes at the next. Values are
 * inserted as they are, without any encoding.
 */
#include "shell/update/endpoint_placeholders.hpp"

#include <array>
#include <cctype>
#include <optional>

namespace shell::update {
namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Length of the brace pair at the start of `text` ("{{" or "%7B%7B"), or 0.
std::size_t brace_pair(std::string_view text, char brace, std::string_view encoded) {
  // Only the case of the hex digits may vary: "%7b%7B" is a pair, but a mix of plain and encoded
  // braces such as "{%7B" is not.
  if (text.size() >= 2 && text[0] == brace && text[1] == brace) return 2;
  if (text.size() >= 6 && equal_ignoring_case(text.substr(0, 3), encoded) &&
      equal_ignoring_case(text.substr(3, 3), encoded))
    return 6;
  return 0;
}

}  // namespace

std::string fill_endpoint_placeholders(std::string_view endpoint, const EndpointValues& values) {
  const std::array<std::pair<std::string_view, std::string_view>, 4> names{{
      {"current_version", values.current_version},
      {"target", values.target},
      {"arch", values.arch},
      {"bundle_type", package_kind_text(values.bundle_type)},
  }};
  std::string out;
  out.reserve(endpoint.size());
  std::size_t i = 0;
  while (i < endpoint.size()) {
    if (const std::size_t open = brace_pair(endpoint.substr(i), '{', "%7B")) {
      std::optional<std::pair<std::size_t, std::string_view>> match;
      // Names compare case-sensitively. "%7B%7Barch%7D%7D" consumes 6 + 4 + 6 = 16 characters and
      // yields "x86_64".
      for (const auto& [name, value] : names) {
        const std::string_view after = endpoint.substr(i + open);
        if (!after.starts_with(name)) continue;
        if (const std::size_t close = brace_pair(after.substr(name.size()), '}', "%7D")) {
          match = {{open + name.size() + close, value}};
          break;
        }
      }
      if (match) {
        out += match->second;
        i += match->first;
        continue;
      }
    }
    // With no match only the first character is copied, so "{{{arch}}" copies "{" and then matches
    // at the next position, giving "{x86_64".
    out += endpoint[i++];
  }
  return out;
}

}  // namespace shell::update
