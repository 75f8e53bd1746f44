// Shell-style globs over window and web-view labels.
//
// "?" matches one character, "*" any run of characters (the empty run too), and
// "[...]" one character of a class: single characters and ranges such as "a-z",
// negated by "!" right after "[". A "]" right after "[" or "[!" is a member, and
// "-" first or last is a member. There is no backslash escape: "[*]" matches a
// literal "*". A glob matches only a whole label, case-sensitively; characters
// are Unicode scalar values of the UTF-8 text.
//
// Thread: any. A compiled glob is immutable; matching allocates nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/error.hpp"

namespace shell::acl {

class LabelGlob {
 public:
  // Fails on malformed UTF-8, an unclosed "[" and a reversed range ("z-a").
  static Result<LabelGlob> compile(std::string_view text);

  bool matches(std::string_view label) const noexcept;

  const std::string& text() const noexcept { return text_; }

 private:
  enum class Kind : std::uint8_t { literal, any_one, any_run, char_class };
  struct Token {
    Kind kind;
    bool negated = false;
    char32_t ch = 0;                  // literal
    std::uint32_t first_range = 0;    // char_class: ranges_[first_range, first_range + range_count)
    std::uint32_t range_count = 0;
  };
  struct Range {
    char32_t low;
    char32_t high;
  };

  LabelGlob() = default;
  bool token_matches(const Token& token, char32_t ch) const noexcept;

  std::string text_;
  std::vector<Token> tokens_;
  std::vector<Range> ranges_;
  bool plain_ = false;  // no metacharacter: a byte comparison decides
};

}  // namespace shell::acl
