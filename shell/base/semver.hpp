// Semantic Versioning 2.0.0: parse, order and text form.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/error.hpp"

namespace shell {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;     // dot-separated identifiers
  std::vector<std::string> build_metadata;  // dot-separated identifiers

  // Strict SemVer 2.0.0 grammar: no leading "v", no blanks.
  static Result<SemanticVersion> parse(std::string_view text);

  std::string to_string() const;

  // Precedence of the standard, then build metadata as a last tie-breaker.
  friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
  friend bool operator==(const SemanticVersion& a, const SemanticVersion& b) { return (a <=> b) == 0; }
};

}  // namespace shell
