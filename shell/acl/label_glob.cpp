/*
 * Compiles glob text into a token list plus one table of character-class ranges, then matches
 * labels against it one character at a time. compile and matches both decode UTF-8 through
 * decode_utf8. compile rejects invalid text, while matches turns each invalid label byte into a
 * value above the Unicode range that only "?", "*" and negated classes accept. A glob with no
 * metacharacter is still tokenized, which checks its UTF-8, but matches then compares bytes only.
 */
#include "shell/acl/label_glob.hpp"

#include <algorithm>

namespace shell::acl {
namespace {

// Stands for a byte that is not valid UTF-8: outside Unicode, so no literal or
// range matches it, while "?", "*" and negated classes do.
constexpr char32_t INVALID_BYTE_BASE = 0x110000;

struct Decoded {
  char32_t ch;
  std::size_t length;
  bool valid;
};

// Needs at < text.size(). For example, 0xC3 0xA9 gives ch 0x03, then (0x03 << 6) | 0x29 = 0xE9,
// with length 2. The pair 0xC0 0x80 decodes to 0, which is below the minimum 0x80, so that
// overlong form is rejected. Every failure consumes one byte and offsets its lead byte, so
// different bad bytes stay different.
Decoded decode_utf8(std::string_view text, std::size_t at) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t ch = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, ch = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, ch = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, ch = lead & 0x07, minimum = 0x10000;
  } else {
    return {INVALID_BYTE_BASE + lead, 1, false};
  }
  if (at + length > text.size()) return {INVALID_BYTE_BASE + lead, 1, false};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) return {INVALID_BYTE_BASE + lead, 1, false};
    ch = (ch << 6) | (next & 0x3F);
  }
  if (ch < minimum || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
    return {INVALID_BYTE_BASE + lead, 1, false};
  }
  return {ch, length, true};
}

}  // namespace

Result<LabelGlob> LabelGlob::compile(std::string_view text) {
  LabelGlob glob;
  glob.text_ = std::string(text);
  glob.plain_ = text.find_first_of("?*[") == std::string_view::npos;

  std::size_t at = 0;
  const auto next_char = [&]() -> Result<char32_t> {
    const Decoded d = decode_utf8(text, at);
    if (!d.valid) return fail("label glob \"" + std::string(text) + "\" is not valid UTF-8");
    at += d.length;
    return d.ch;
  };

  while (at < text.size()) {
    auto ch = next_char();
    if (!ch) return std::unexpected(ch.error());
    if (*ch == U'*') {
      // Runs of stars match what one star matches.
      if (glob.tokens_.empty() || glob.tokens_.back().kind != Kind::any_run) {
        glob.tokens_.push_back({Kind::any_run});
      }
    } else if (*ch == U'?') {
      glob.tokens_.push_back({Kind::any_one});
    } else if (*ch == U'[') {
      Token token{Kind::char_class};
      token.first_range = static_cast<std::uint32_t>(glob.ranges_.size());
      // The "!" is looked for as a byte right after "[", before the first-member rule applies, so
      // "[!]]" is a negated class holding "]".
      if (at < text.size() && text[at] == '!') {
        token.negated = true;
        ++at;
      }
      bool closed = false;
      bool first = true;
      while (at < text.size()) {
        auto low = next_char();
        if (!low) return std::unexpected(low.error());
        if (*low == U']' && !first) {
          closed = true;
          break;
        }
        first = false;
        char32_t high = *low;
        // "a-z" is a range; a "-" right before "]" is a member.
        if (at + 1 < text.size() && text[at] == '-' && text[at + 1] != ']') {
          ++at;
          auto end = next_char();
          if (!end) return std::unexpected(end.error());
          high = *end;
          if (high < *low) {
            return fail("label glob \"" + std::string(text) + "\" has a reversed range");
          }
        }
        glob.ranges_.push_back({*low, high});
      }
      if (!closed) return fail("label glob \"" + std::string(text) + "\" has an unclosed \"[\"");
      // Each class owns one contiguous slice of ranges_, because its ranges are appended with no
      // other class compiled in between.
      token.range_count = static_cast<std::uint32_t>(glob.ranges_.size()) - token.first_range;
      glob.tokens_.push_back(token);
    } else {
      Token token{Kind::literal};
      token.ch = *ch;
      glob.tokens_.push_back(token);
    }
  }
  return glob;
}

bool LabelGlob::token_matches(const Token& token, char32_t ch) const noexcept {
  switch (token.kind) {
    case Kind::literal:
      return token.ch == ch;
    case Kind::any_one:
      return true;
    case Kind::char_class: {
      const auto first = ranges_.begin() + token.first_range;
      const bool member = std::any_of(first, first + token.range_count,
                                      [ch](const Range& r) { return r.low <= ch && ch <= r.high; });
      // A member of a negated class fails and a non-member passes.
      return member != token.negated;
    }
    // Runs are consumed inside matches and never reach this test.
    case Kind::any_run:
      break;
  }
  return false;
}

bool LabelGlob::matches(std::string_view label) const noexcept {
  if (plain_) return label == text_;

  // Greedy match with one backtrack point: on a mismatch the last "*" takes one
  // more character. Enough for globs, whose other tokens take one character each.
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  const std::size_t count = tokens_.size();
  std::size_t token = 0;
  std::size_t pos = 0;
  std::size_t star_token = none;  // token after the last "*" seen
  std::size_t star_pos = 0;       // where that "*"'s run currently ends
  while (pos < label.size()) {
    if (token < count && tokens_[token].kind == Kind::any_run) {
      star_token = ++token;
      star_pos = pos;
      continue;
    }
    if (token < count) {
      const Decoded d = decode_utf8(label, pos);
      if (token_matches(tokens_[token], d.ch)) {
        ++token;
        pos += d.length;
        continue;
      }
    }
    // For example, matching "a*b" against "axb": "a" matches, and the star records token 2 at
    // position 1. "b" then fails on "x", so the run grows to end at 2 and "b" is retried there,
    // where it matches. With no star seen, any mismatch, or label left over once the tokens run
    // out, is final.
    if (star_token == none) return false;
    star_pos += decode_utf8(label, star_pos).length;
    pos = star_pos;
    token = star_token;
  }
  while (token < count && tokens_[token].kind == Kind::any_run) ++token;
  return token == count;
}

}  // namespace shell::acl
