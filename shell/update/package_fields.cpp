/*
 * Reads a deb or rpm file's name and version by running its package tool, and compares versions in
 * dpkg's order so a downloaded package can be matched to the offered update. The comparison splits
 * each text into epoch, upstream and revision, then walks each part in alternating runs of
 * non-digits and numbers. check_package_fields turns the offered semantic version into package
 * form, with the pre-release after "~", and requires the two to be equal in that order rather than
 * as text.
 */
#include "shell/update/package_fields.hpp"

#include <algorithm>
#include <cctype>

#include "shell/update/text_lines.hpp"

namespace shell::update {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The weight of one character in a non-digit run: "~" below the end of the run, letters
// below other characters.
int weight(std::string_view text, std::size_t i) {
  if (i >= text.size() || is_digit(text[i])) return 0;
  const char c = text[i];
  if (c == '~') return -1;
  if (is_alpha(c)) return static_cast<unsigned char>(c);
  return static_cast<unsigned char>(c) + 256;
}

// One part (upstream version or revision), in alternating runs of non-digits and numbers.
int compare_part(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    // Runs while either side still has a non-digit; both indices advance together, and `weight`
    // treats a side that is past its end or at a digit as 0.
    while ((i < a.size() && !is_digit(a[i])) || (j < b.size() && !is_digit(b[j]))) {
      const int wa = weight(a, i), wb = weight(b, j);
      if (wa != wb) return wa < wb ? -1 : 1;
      ++i;
      ++j;
    }
    while (i < a.size() && a[i] == '0') ++i;
    while (j < b.size() && b[j] == '0') ++j;
    int first_difference = 0;
    while (i < a.size() && is_digit(a[i]) && j < b.size() && is_digit(b[j])) {
      if (first_difference == 0 && a[i] != b[j]) first_difference = a[i] < b[j] ? -1 : 1;
      ++i;
      ++j;
    }
    // After the shared digits, whichever side still has a digit has the longer number. Only
    // numbers of equal length fall back to the first differing digit, so "10" beats "9" even
    // though '1' < '9'.
    if (i < a.size() && is_digit(a[i])) return 1;  // the longer number is the larger
    if (j < b.size() && is_digit(b[j])) return -1;
    if (first_difference != 0) return first_difference;
  }
  return 0;
}

struct SplitVersion {
  std::string_view epoch;  // digits; empty counts as 0
  std::string_view upstream;
  std::string_view revision;  // after the last "-"; empty counts as 0
};

// The epoch ends at the first colon and the revision starts after the last dash: "1:2.3-4-5" gives
// epoch "1", upstream "2.3-4" and revision "5".
SplitVersion split(std::string_view text) {
  SplitVersion parts;
  if (const auto colon = text.find(':'); colon != std::string_view::npos) {
    parts.epoch = text.substr(0, colon);
    text.remove_prefix(colon + 1);
  }
  if (const auto dash = text.rfind('-'); dash != std::string_view::npos) {
    parts.revision = text.substr(dash + 1);
    text = text.substr(0, dash);
  }
  parts.upstream = text;
  return parts;
}

bool well_formed(std::string_view text) {
  const SplitVersion parts = split(text);
  if (!std::all_of(parts.epoch.begin(), parts.epoch.end(), is_digit)) return false;
  if (parts.upstream.empty() || !is_digit(parts.upstream.front())) return false;
  // The character check runs over the whole text, so it covers the epoch and the revision too.
  return std::all_of(text.begin(), text.end(), [](char c) {
    return is_digit(c) || is_alpha(c) || c == '.' || c == '+' || c == '~' || c == '-' || c == ':';
  });
}

}  // namespace

std::vector<std::string> package_fields_command(PackageKind kind, const std::filesystem::path& file) {
  if (kind == PackageKind::Rpm)
    return {"rpm", "-qp", "--queryformat", "Package: %{NAME}\\nVersion: %|EPOCH?{%{EPOCH}:}:{}|%{VERSION}\\n",
            file.string()};
  return {"dpkg-deb", "-f", file.string(), "Package", "Version"};
}

Result<PackageFields> read_package_fields(PackageKind kind, const std::filesystem::path& file, ProcessRunner& runner) {
  if (kind != PackageKind::Deb && kind != PackageKind::Rpm) return fail("only deb and rpm packages carry fields");
  const auto command = package_fields_command(kind, file);
  // Runs with no input and captures the output. The tool's exit status is checked separately from
  // a failure to run it at all.
  auto outcome = runner.run(command, nullptr, true);
  if (!outcome) return std::unexpected(outcome.error());
  if (!outcome->succeeded())
    return fail("`" + command.front() + "` cannot read the package (exit status " +
                std::to_string(outcome->exit_status) + ")");
  PackageFields fields;
  bool has_name = false, has_version = false;
  for (std::string_view line : split_lines(outcome->standard_output.view())) {
    if (line.starts_with("Package: ")) {
      // 9 is the length of both "Package: " and "Version: "; a repeated line overwrites the
      // earlier value.
      fields.name = line.substr(9);
      has_name = true;
    } else if (line.starts_with("Version: ")) {
      fields.version = line.substr(9);
      has_version = true;
    }
  }
  if (!has_name || !has_version) return fail("the package does not say its name and version");
  return fields;
}

std::string package_version_text(const SemanticVersion& version) {
  // The first "-" of the semantic form starts its pre-release: the numbers before it hold none.
  std::string text = version.to_string();
  // For example, 1.2.0-beta.1 becomes 1.2.0~beta.1, which sorts below 1.2.0.
  if (!version.pre_release.empty()) text[text.find('-')] = '~';
  return text;
}

int compare_package_versions(std::string_view a, std::string_view b) {
  const SplitVersion x = split(a), y = split(b);
  // An empty epoch and "0" compare equal, and so do an empty revision and "0".
  if (const int epoch = compare_part(x.epoch, y.epoch); epoch != 0) return epoch;
  if (const int upstream = compare_part(x.upstream, y.upstream); upstream != 0) return upstream;
  return compare_part(x.revision, y.revision);
}

Result<void> check_package_fields(const PackageFields& found, std::string_view name, std::string_view version) {
  if (found.name != name)
    return fail("the downloaded package is `" + found.name + "`, not `" + std::string(name) + "`");
  auto offered = SemanticVersion::parse(version);
  if (!offered) return fail("the offered version `" + std::string(version) + "` is not a version");
  // The versions must be equal as versions, not as text: "0:1.2.0" matches 1.2.0, but "1.2.0-1"
  // does not, because its revision 1 is above the empty one.
  if (!well_formed(found.version) || compare_package_versions(found.version, package_version_text(*offered)) != 0)
    return fail("the downloaded package has version `" + found.version + "`, not the offered " + std::string(version));
  return {};
}

Result<void> check_package_file(PackageKind kind, const std::filesystem::path& file, std::string_view name,
                                std::string_view version, ProcessRunner& runner) {
  auto fields = read_package_fields(kind, file, runner);
  if (!fields) return std::unexpected(fields.error());
  return check_package_fields(*fields, name, version);
}

}  // namespace shell::update
