// A compiled PCRE2 regular expression (UTF + UCP), immutable once made and
// shared by copies. Matching may run on any thread at once: match data are
// kept per thread, never in the compiled object. Matched by the interpreter, never
// JIT-compiled: URL patterns are short and matched rarely, and JIT code for all of the
// grant's patterns would cost more at start-up than it ever saves.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/error.hpp"

namespace shell::url {

class PcreRegex {
 public:
  // `pattern` uses the subset of ECMAScript syntax that URL patterns
  // generate; "$" anchors only at the very end, "[^]" is any character.
  static Result<PcreRegex> compile(std::string_view pattern, bool ignore_case);

  // Anchored at neither end by itself; URL patterns carry "^...$".
  bool matches(std::string_view subject) const;
  // Captures 1..n; an unset group is nullopt. nullopt overall when there is
  // no match.
  std::optional<std::vector<std::optional<std::string>>> exec(std::string_view subject) const;
  std::size_t capture_count() const;

 private:
  struct Code;
  std::shared_ptr<const Code> code_;
};

}  // namespace shell::url
