// URL patterns as the page access grant uses them (origin patterns), and
// the matcher's sharing and threading behaviour.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "shell/url/url.hpp"
#include "shell/url/url_pattern.hpp"

namespace {

using shell::url::UrlPattern;
using shell::url::UrlPatternInit;

// The origin pattern recipe: constructor string, then search and hash "*"
// when absent or empty, pathname "*" when absent, empty or "/".
shell::Result<UrlPattern> make_origin_pattern(std::string_view text) {
  // A constructor-string error is returned as is, with no defaults applied.
  auto init = shell::url::parse_constructor_string(text);
  if (!init) return std::unexpected(init.error());
  if (!init->search || init->search->empty()) init->search = "*";
  if (!init->hash || init->hash->empty()) init->hash = "*";
  if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname = "*";
  return UrlPattern::create(*init);
}

// One row of the table: pattern text, URL text and whether the URL must match.
struct OriginCase {
  const char* pattern;
  const char* url;
  bool matches;
};

TEST(OriginPattern, MatchesThePagesOfItsOriginOnly) {
  // The "." before qelm.example is literal, so the bare domain fails. Port 443 matches because the
  // parsed default port is empty, as the pinned empty port requires. "127.1" parses to 127.0.0.1.
  const OriginCase cases[] = {
      {"https://*.qelm.example", "https://a.qelm.example/x?y#z", true},
      {"https://*.qelm.example", "https://a.b.qelm.example/", true},
      {"https://*.qelm.example", "https://app.qelm.example/games?x=1", true},
      {"https://*.qelm.example", "https://qelm.example/", false},
      {"https://*.qelm.example", "http://a.qelm.example/", false},
      {"https://*.qelm.example", "https://evilqelm.example/", false},
      {"https://*.qelm.example", "https://a.qelm.example.evil/", false},
      {"https://*.qelm.example", "https://a.qelm.example:8443/", false},
      {"https://*.qelm.example", "https://a.qelm.example:443/", true},
      {"https://app.qelm.example", "https://app.qelm.example/", true},
      {"https://app.qelm.example", "https://app.qelm.example", true},
      {"https://app.qelm.example", "https://app.qelm.example/games/1?x=1&y=%20#top", true},
      {"https://app.qelm.example", "https://APP.Qelm.Example/x", true},
      {"https://app.qelm.example", "https://user:pw@app.qelm.example/", true},
      {"https://app.qelm.example", "https://other.qelm.example/", false},
      {"https://app.qelm.example", "https://qelm.example/", false},
      {"https://app.qelm.example", "http://app.qelm.example/", false},
      {"https://app.qelm.example", "wss://app.qelm.example/", false},
      {"https://app.qelm.example", "https://app.qelm.example:444/", false},
      {"https://app.qelm.example", "https://app.qelm.example.evil/", false},
      {"http://127.0.0.1:47801", "http://127.0.0.1:47801/games", true},
      {"http://127.0.0.1:47801", "http://127.1:47801/", true},
      {"http://127.0.0.1:47801", "http://127.0.0.1:47802/games", false},
      {"http://127.0.0.1:47801", "http://127.0.0.1/games", false},
      {"http://127.0.0.1:47801", "https://127.0.0.1:47801/games", false},
  };
  for (const auto& c : cases) {
    auto pattern = make_origin_pattern(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << c.pattern << ": " << pattern.error().message;
    // Each case is run both on the URL text and on the parsed Url, so the two test() paths must
    // agree.
    EXPECT_EQ(pattern->test(c.url), c.matches) << c.pattern << " against " << c.url;
    auto url = shell::url::parse(c.url);
    ASSERT_TRUE(url.has_value()) << c.url;
    EXPECT_EQ(pattern->test(*url), c.matches) << c.pattern << " against parsed " << c.url;
  }
}

TEST(OriginPattern, ConstructorStringLeavesPathPartsOutAndPinsThePort) {
  auto init = shell::url::parse_constructor_string("https://*.qelm.example");
  ASSERT_TRUE(init.has_value());
  EXPECT_EQ(init->protocol, "https");
  EXPECT_EQ(init->hostname, "*.qelm.example");
  // A hostname without a port matches only the default port.
  EXPECT_EQ(init->port, "");
  EXPECT_FALSE(init->pathname.has_value());
  EXPECT_FALSE(init->search.has_value());
  EXPECT_FALSE(init->hash.has_value());

  auto pattern = make_origin_pattern("https://*.qelm.example");
  ASSERT_TRUE(pattern.has_value());
  EXPECT_EQ(pattern->pathname(), "*");
  EXPECT_EQ(pattern->search(), "*");
  EXPECT_EQ(pattern->hash(), "*");
  // Only wildcards and literals, so there are no regexp groups.
  EXPECT_FALSE(pattern->has_regexp_groups());

  // A written path stays: "/app" matches only that path.
  auto app = make_origin_pattern("https://app.qelm.example/app");
  ASSERT_TRUE(app.has_value());
  EXPECT_TRUE(app->test("https://app.qelm.example/app?x#y"));
  // A written pathname is literal, so "/app/more" is outside it while the query and fragment stay
  // free.
  EXPECT_FALSE(app->test("https://app.qelm.example/app/more"));
}

TEST(OriginPattern, TextWithoutProtocolIsRefusedRatherThanMatchingEverything) {
  // Each text must be refused both by parse_constructor_string and by create.
  for (const char* text : {"app.qelm.example", "/", "*.qelm.example", ""}) {
    EXPECT_FALSE(shell::url::parse_constructor_string(text).has_value()) << text;
    EXPECT_FALSE(UrlPattern::create(std::string_view(text)).has_value()) << text;
  }
  // With a base URL, a bare path is complete.
  auto with_base = shell::url::parse_constructor_string("/games/*", "https://app.qelm.example");
  ASSERT_TRUE(with_base.has_value());
  EXPECT_EQ(with_base->base_url, "https://app.qelm.example");
}

TEST(UrlPattern, ExecReportsGroupsAndInputs) {
  // The hostname wildcard yields group "0", and ":id" plus the optional "{/:tab}" yield named
  // pathname groups.
  auto pattern = UrlPattern::create("https://*.qelm.example/games/:id{/:tab}?");
  ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
  auto result = pattern->exec("https://a.b.qelm.example/games/42");
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->inputs.size(), 1u);
  EXPECT_EQ(std::get<std::string>(result->inputs[0]), "https://a.b.qelm.example/games/42");
  ASSERT_EQ(result->hostname.groups.size(), 1u);
  EXPECT_EQ(result->hostname.groups[0].first, "0");
  EXPECT_EQ(result->hostname.groups[0].second, "a.b");
  ASSERT_EQ(result->pathname.groups.size(), 2u);
  EXPECT_EQ(result->pathname.groups[0], (std::pair<std::string, std::optional<std::string>>{"id", "42"}));
  EXPECT_EQ(result->pathname.groups[1].first, "tab");
  // An optional group that did not take part is reported as nullopt rather than as an empty
  // string.
  EXPECT_FALSE(result->pathname.groups[1].second.has_value());
  // Two extra segments exceed the single optional segment, so exec() finds no match.
  EXPECT_FALSE(pattern->exec("https://a.b.qelm.example/games/42/x/y").has_value());
}

TEST(UrlPattern, OptionsAndArgumentShapes) {
  UrlPatternInit init;
  init.pathname = "/Games/*";
  auto sensitive = UrlPattern::create(init);
  auto insensitive = UrlPattern::create(init, {.ignore_case = true});
  ASSERT_TRUE(sensitive.has_value());
  ASSERT_TRUE(insensitive.has_value());
  // Without ignore_case the literal "/Games/" differs from "/games/" by letter case.
  EXPECT_FALSE(sensitive->test("https://x/games/1"));
  EXPECT_TRUE(insensitive->test("https://x/games/1"));

  auto regexp = UrlPattern::create("https://x/(\\d+)");
  ASSERT_TRUE(regexp.has_value());
  EXPECT_TRUE(regexp->has_regexp_groups());
  EXPECT_TRUE(regexp->test("https://x/12"));
  EXPECT_FALSE(regexp->test("https://x/1a"));
  // "\\m" is no valid escape for the regexp engine, so compilation fails.
  EXPECT_FALSE(UrlPattern::create("https://x/(\\m)").has_value());

  // An init with a separate base URL is refused, as the standard does.
  EXPECT_FALSE(UrlPattern::from_input(init, "https://x/").has_value());
  EXPECT_FALSE(sensitive->match(init, "https://x/").has_value());
  // A string that is no URL matches nothing.
  EXPECT_FALSE(sensitive->test("not a url"));
}

TEST(UrlPattern, CopiesShareTheCompiledPatternAcrossThreads) {
  auto pattern = make_origin_pattern("https://*.qelm.example");
  ASSERT_TRUE(pattern.has_value());
  auto regexp = UrlPattern::create("https://*.qelm.example/games/(\\d+)");
  ASSERT_TRUE(regexp.has_value());
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread captures its own copies of the two patterns by value. The offset t means
    // neighbouring threads test opposite URLs on the same i; for example, t=1, i=1 gives an even
    // case and expects pathname group "1".
    threads.emplace_back([copy = *pattern, re = *regexp, &wrong, t] {
      for (int i = 0; i < 500; ++i) {
        const bool even = (i + t) % 2 == 0;
        const std::string url = even ? "https://a.qelm.example/games/" + std::to_string(i) : "https://qelm.example/";
        if (copy.test(url) != even) ++wrong;
        if (re.test(url) != even) ++wrong;
        auto r = re.exec(url);
        // Group 0 of the pathname is the "(\\d+)" capture, which must equal the number written
        // into the URL.
        if (even && (!r || r->pathname.groups.at(0).second != std::to_string(i))) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  // Every mismatch in every thread is counted, so a zero total means all 4 × 500 iterations gave
  // the expected answers.
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
