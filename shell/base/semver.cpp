/*
 * Parses, compares and prints Semantic Versioning strings. parse splits the text at the first '+'
 * into build metadata, then splits the rest at its first '-' into pre-release identifiers, then
 * splits the core at its first two dots into major, minor and patch. For example, 1.2.3-rc.1+b.07
 * gives 1, 2, 3, [rc, 1] and [b, 07]. Ordering compares the three numbers, then pre-release
 * presence and lists, then build metadata. to_string joins the lists back with dots.
 */
#include "shell/base/semver.hpp"

#include <charconv>

namespace shell {
namespace {

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

Result<std::uint64_t> parse_number(std::string_view s, std::string_view what) {
  if (!is_digits(s)) return fail("invalid " + std::string(what) + " version number");
  // Leading zeros are refused but "0" itself is allowed: "07" fails, while "0" and "70" pass.
  if (s.size() > 1 && s[0] == '0') return fail("invalid leading zero in " + std::string(what) + " version number");
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Digits that overflow 64 bits make from_chars report out of range, as 18446744073709551616
  // does.
  if (ec != std::errc() || end != s.data() + s.size()) return fail("value of " + std::string(what) + " version number exceeds u64");
  return value;
}

// Splits at every dot and refuses an empty part, whether it comes from a leading, trailing or
// doubled dot or from an empty string. Only pre-release parsing (numeric_rules) rejects leading
// zeros, so build metadata may hold "007".
Result<std::vector<std::string>> parse_identifiers(std::string_view s, bool numeric_rules, std::string_view what) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string_view part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return fail("empty identifier segment in " + std::string(what));
    for (char c : part)
      if (!is_identifier_char(c)) return fail("unexpected character in " + std::string(what));
    if (numeric_rules && is_digits(part) && part.size() > 1 && part[0] == '0')
      return fail("invalid leading zero in " + std::string(what) + " identifier");
    out.emplace_back(part);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_num = is_digits(a), b_num = is_digits(b);
  if (a_num && b_num) {
    // Numeric identifiers have no leading zeros, so length orders first.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // At equal lengths, byte order is numeric order for plain digits: "12" < "19" here, while "9"
    // < "10" was settled by length.
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below an alphanumeric one, so "1" < "alpha".
  if (a_num) return std::strong_ordering::less;
  if (b_num) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  // When one list is a prefix of the other, the shorter one ranks lower: alpha < alpha.1.
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '.';
    out += p;
  }
  return out;
}

}  // namespace

Result<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  if (text.empty()) return fail("empty string, expected a semver version");
  SemanticVersion v;
  std::string_view rest = text;
  std::string_view build;
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    build = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    auto ids = parse_identifiers(build, false, "build metadata");
    if (!ids) return std::unexpected(ids.error());
    v.build_metadata = std::move(*ids);
  }
  // Searched only after the build part is removed, so a '-' inside build metadata is not taken for
  // a pre-release.
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    auto ids = parse_identifiers(rest.substr(dash + 1), true, "pre-release");
    if (!ids) return std::unexpected(ids.error());
    v.pre_release = std::move(*ids);
    rest = rest.substr(0, dash);
  }
  std::size_t d1 = rest.find('.');
  if (d1 == std::string_view::npos) return fail("unexpected end of input while parsing minor version number");
  std::size_t d2 = rest.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return fail("unexpected end of input while parsing patch version number");
  auto major = parse_number(rest.substr(0, d1), "major");
  if (!major) return std::unexpected(major.error());
  auto minor = parse_number(rest.substr(d1 + 1, d2 - d1 - 1), "minor");
  if (!minor) return std::unexpected(minor.error());
  auto patch = parse_number(rest.substr(d2 + 1), "patch");
  if (!patch) return std::unexpected(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string SemanticVersion::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) out += "-" + join(pre_release);
  if (!build_metadata.empty()) out += "+" + join(build_metadata);
  return out;
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A version without a pre-release ranks above the same version with one.
  if (a.pre_release.empty() != b.pre_release.empty())
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_lists(a.pre_release, b.pre_release); c != 0) return c;
  return compare_lists(a.build_metadata, b.build_metadata);
}

}  // namespace shell
