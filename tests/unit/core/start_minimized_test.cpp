/*
 * Checks the rule for the start-minimized flag text: after stripping Unicode White_Space from both
 * ends, the text must be exactly "1". Other words, inner space and bytes that are not UTF-8 all
 * mean false.
 */
#include <gtest/gtest.h>

#include "src/lib/start_minimized.hpp"

namespace {

TEST(StartMinimizedFlag, TrimmedTextMustBeExactlyOne) {
  const std::pair<std::string, bool> cases[] = {
      {"1", true},
      {"1\n", true},
      {" 1 ", true},
      {"\t1\r\n", true},
      {"\u00a01\u3000", true},            // no-break space, ideographic space
      {"\u20281\u2029\u0085", true},      // line and paragraph separators, next line
      {"\u2000\u200a1\u202f\u205f\u1680", true},
      {"\v\f1", true},
      {"0", false},
      {"", false},
      {"11", false},
      {"1 1", false},
      {"true", false},
      {"yes", false},
      {"on", false},
      {"\u200b1", false},                 // zero-width space is not White_Space
      {"\xff" "1", false},                // not UTF-8
      {"1\xc3", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(qelm::flag_text_means_minimized(text), expected) << text;
}

TEST(StartMinimizedFlag, TrimKeepsInnerWhiteSpace) {
  EXPECT_EQ(qelm::trim_unicode_white_space("  a b\u00a0"), "a b");
  // Text made only of white space trims to empty, which the flag rule then rejects.
  EXPECT_EQ(qelm::trim_unicode_white_space("\u3000"), "");
}

}  // namespace
