/*
 * Tests SemanticVersion against the Semantic Versioning grammar and precedence rules. Valid texts
 * must parse and print back unchanged, and invalid ones must fail to parse. Versions listed in
 * ascending order must compare strictly in that order, with build metadata as the final
 * tie-breaker.
 */
#include <gtest/gtest.h>

#include "shell/base/semver.hpp"

namespace {

using shell::SemanticVersion;

// Fails the current test on text that does not parse, but returns a default version so the test
// can go on.
SemanticVersion v(const char* text) {
  auto parsed = SemanticVersion::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(SemanticVersion{});
}

TEST(SemanticVersion, ParsesAndPrintsTheTextForm) {
  for (const char* text : {"0.1.0", "1.2.3", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
                           "1.0.0-x.7.z.92", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85",
                           "1.0.0-x-y-z.--", "18446744073709551615.0.0"}) {
    EXPECT_EQ(v(text).to_string(), text);
  }
  auto parsed = v("1.0.0-rc.1+build.7");
  EXPECT_EQ(parsed.major, 1u);
  EXPECT_EQ(parsed.pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(parsed.build_metadata, (std::vector<std::string>{"build", "7"}));
}

TEST(SemanticVersion, RefusesTextsOutsideTheGrammar) {
  for (const char* text : {"", "1", "1.2", "v1.2.3", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3+",
                           "1.2.3-01", "1.2.3-a..b", "1.2.3-a_b", " 1.2.3", "1.2.3 ", "1.2.-3",
                           "18446744073709551616.0.0"}) {
    EXPECT_FALSE(SemanticVersion::parse(text).has_value()) << text;
  }
  // Build metadata may have leading zeros; pre-release numbers may not.
  EXPECT_TRUE(SemanticVersion::parse("1.2.3+001").has_value());
}

TEST(SemanticVersion, OrdersByPrecedenceThenBuildMetadata) {
  // The build metadata entries show that metadata orders versions that are otherwise equal,
  // placing 1.0.0 before 1.0.0+build.1 and before 1.0.0+build.2.
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                             "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.0+build.1", "1.0.0+build.2",
                             "1.0.1", "1.1.0", "2.0.0", "10.0.0"};
  // Each neighbouring pair is compared both ways, so both < and > are exercised.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(v(ascending[i + 1]), v(ascending[i]));
  }
  EXPECT_EQ(v("1.2.3"), v("1.2.3"));
  // Differing build metadata also makes two versions unequal.
  EXPECT_NE(v("1.2.3"), v("1.2.3+x"));
}

}  // namespace
