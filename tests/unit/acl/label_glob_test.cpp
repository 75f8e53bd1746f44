/*
 * Checks the label glob language used to match window and webview labels. A parameterised table of
 * glob, label and expected result covers plain text, the single-character and run wildcards,
 * bracket classes and bytes that are not UTF-8. Separate tests cover the patterns that compile
 * must reject, the message for an unclosed class, the independence of copies and the matching time
 * on long labels. Every table glob has to compile before it is matched, so a bad row fails at
 * compile rather than at matching.
 */
#include "shell/acl/label_glob.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using shell::acl::LabelGlob;

struct GlobCase {
  const char* glob;
  const char* label;
  bool matches;
};

// Lets googletest print a failing row as its glob and label instead of the raw struct bytes.
void PrintTo(const GlobCase& c, std::ostream* out) { *out << '"' << c.glob << "\" vs \"" << c.label << '"'; }

class LabelGlobMatch : public testing::TestWithParam<GlobCase> {};

TEST_P(LabelGlobMatch, MatchesWholeLabel) {
  const GlobCase& c = GetParam();
  auto glob = LabelGlob::compile(c.glob);
  ASSERT_TRUE(glob.has_value()) << glob.error().message;
  EXPECT_EQ(glob->matches(c.label), c.matches) << "glob \"" << c.glob << "\" label \"" << c.label << "\"";
}

// Matching is against the whole label. A multi-byte UTF-8 sequence counts as one character for ?
// and for class ranges.
INSTANTIATE_TEST_SUITE_P(
    Table, LabelGlobMatch,
    testing::Values(
        // Plain text: the whole label, case-sensitive.
        GlobCase{"main", "main", true}, GlobCase{"main", "Main", false}, GlobCase{"main", "main2", false},
        GlobCase{"main", "mai", false}, GlobCase{"main", "", false}, GlobCase{"main", "xmain", false},
        GlobCase{"", "", true}, GlobCase{"", "a", false},
        // "?" takes exactly one character, also a multi-byte one.
        GlobCase{"ma?n", "main", true}, GlobCase{"ma?n", "man", false}, GlobCase{"ma?n", "maiin", false},
        GlobCase{"?", "\xC3\xA9", true}, GlobCase{"??", "\xC3\xA9", false},
        GlobCase{"w?", "w\xE2\x82\xAC", true},
        // "*" takes any run, the empty one too, and needs backtracking.
        GlobCase{"*", "", true}, GlobCase{"*", "anything", true}, GlobCase{"main*", "main", true},
        GlobCase{"main*", "main-2", true}, GlobCase{"*main", "the-main", true}, GlobCase{"*main", "mains", false},
        GlobCase{"m*n", "mn", true}, GlobCase{"m*n", "mainn", true}, GlobCase{"m*n", "mainx", false},
        GlobCase{"*a*b", "xaxxab", true}, GlobCase{"*a*b", "xaxxba", false}, GlobCase{"a**b", "ab", true},
        GlobCase{"*ab*ab*", "aabab", true}, GlobCase{"*ab*ab*", "aab", false},
        GlobCase{"*?", "", false}, GlobCase{"*?", "x", true},
        // Classes: members, ranges, negation, "]" and "-" as members.
        GlobCase{"win[0-9]", "win7", true}, GlobCase{"win[0-9]", "winx", false},
        GlobCase{"win[0-9]", "win10", false}, GlobCase{"[a-cx]", "b", true}, GlobCase{"[a-cx]", "x", true},
        GlobCase{"[a-cx]", "d", false}, GlobCase{"[!a-c]", "d", true}, GlobCase{"[!a-c]", "b", false},
        GlobCase{"[!a-c]", "", false}, GlobCase{"[]]", "]", true}, GlobCase{"[!]]", "]", false},
        GlobCase{"[!]]", "a", true}, GlobCase{"[a-]", "-", true}, GlobCase{"[-a]", "-", true},
        GlobCase{"[*?]", "*", true}, GlobCase{"[*?]", "x", false}, GlobCase{"[A-Z]*", "Main", true},
        GlobCase{"[A-Z]*", "main", false},
        GlobCase{"x[\xC3\xA0-\xC3\xBF]", "x\xC3\xA9", true}, GlobCase{"x[\xC3\xA0-\xC3\xBF]", "xe", false},
        // "!" only negates right after "[".
        GlobCase{"[a!]", "!", true}, GlobCase{"!main", "!main", true},
        // A byte that is not UTF-8 in a label is one character that no literal matches.
        GlobCase{"?", "\xFF", true}, GlobCase{"main", "ma\xFFn", false}, GlobCase{"ma?n", "ma\xFFn", true}));

// A class must hold at least one member and be closed. Since ] right after [ or [! is a member, []
// and [!] stay unclosed. A range must run upward, and the glob itself must be valid UTF-8, unlike
// a label.
TEST(LabelGlobCompile, RejectsMalformedGlobs) {
  for (const char* text : {"[", "[a", "[!", "[]", "[!]", "win[0-9", "[z-a]", "ma\xFFn", "[\xC3]"}) {
    auto glob = LabelGlob::compile(text);
    EXPECT_FALSE(glob.has_value()) << "glob \"" << text << "\"";
  }
  auto unclosed = LabelGlob::compile("win[0-9");
  ASSERT_FALSE(unclosed.has_value());
  EXPECT_EQ(unclosed.error().message, "label glob \"win[0-9\" has an unclosed \"[\"");
}

// The copy keeps its own compiled form after the original is reassigned. wait matches because a is
// not x and the star takes the rest, while wx fails on the class.
TEST(LabelGlobCompile, KeepsItsTextAndCopiesIndependently) {
  auto glob = LabelGlob::compile("w[!x]*");
  ASSERT_TRUE(glob.has_value());
  EXPECT_EQ(glob->text(), "w[!x]*");
  LabelGlob copy = *glob;
  glob = LabelGlob::compile("other");
  EXPECT_TRUE(copy.matches("wait"));
  EXPECT_FALSE(copy.matches("wx"));
  EXPECT_EQ(copy.text(), "w[!x]*");
}

TEST(LabelGlobMatchCost, LongLabelsAgainstManyStarsStayFast) {
  // Backtracking keeps one restart point, so this finishes at once.
  auto glob = LabelGlob::compile("*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(glob.has_value());
  // Without a final b, every star placement fails. The second call checks that the same single
  // restart point still reaches the b at the end.
  EXPECT_FALSE(glob->matches(std::string(20000, 'a')));
  EXPECT_TRUE(glob->matches(std::string(20000, 'a') + "b"));
}

}  // namespace
