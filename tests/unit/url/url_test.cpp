// Behaviour of the URL record beyond what the conformance data show.
#include <gtest/gtest.h>

#include "shell/url/url.hpp"

namespace {

using shell::url::HostKind;
using shell::url::ParseState;
using shell::url::Url;

// Each case shows how the host is normalised for its kind: a domain is lowercased, the IPv4
// shorthand "127.1" expands to four parts, and an embedded IPv4 tail becomes hex groups (1.2 →
// 102, 3.4 → 304). A non-special scheme keeps its percent escape in an opaque host.
TEST(Url, RecordKeepsHostKindAndRawParts) {
  struct Case {
    const char* input;
    HostKind kind;
    const char* hostname;
  };
  const Case cases[] = {
      {"https://App.Example/x", HostKind::domain, "app.example"},
      {"http://127.1:47801/", HostKind::ipv4, "127.0.0.1"},
      {"http://[::FFFF:1.2.3.4]/", HostKind::ipv6, "[::ffff:102:304]"},
      {"sc://opaque%41/", HostKind::opaque, "opaque%41"},
      {"file:///etc", HostKind::empty, ""},
  };
  for (const auto& c : cases) {
    auto url = shell::url::parse(c.input);
    ASSERT_TRUE(url.has_value()) << c.input;
    EXPECT_EQ(url->host_kind(), c.kind) << c.input;
    EXPECT_EQ(url->hostname(), c.hostname) << c.input;
  }
  auto url = shell::url::parse("https://a.example:8443/p?q#f");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->port_number(), 8443);
  EXPECT_EQ(url->query(), "q");
  EXPECT_EQ(url->fragment(), "f");
  // The fragment is dropped but ":8443" stays, since it is not the https default.
  EXPECT_EQ(url->href_without_fragment(), "https://a.example:8443/p?q");
  EXPECT_TRUE(url->is_special());
  EXPECT_FALSE(url->has_opaque_path());
}

// \xFF is never valid and \xC3 is a lead byte cut short by the end, so each becomes one U+FFFD,
// percent-encoded as its three UTF-8 bytes. In the host, the same bytes fail the whole parse.
TEST(Url, IllFormedUtf8CountsAsReplacementCharacter) {
  auto url = shell::url::parse("https://x/\xFF\xC3");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->pathname(), "/%EF%BF%BD%EF%BF%BD");
  EXPECT_FALSE(shell::url::parse("https://\xFF/").has_value());
}

TEST(Url, StateOverrideChangesOnlyItsPart) {
  auto url = shell::url::parse("https://a.example:8080/p?q#f");
  ASSERT_TRUE(url.has_value());
  // The hostname override stops at "/", so "ignored" never reaches the path, and the new host is
  // lowercased.
  EXPECT_TRUE(shell::url::parse_with_state_override("B.Example/ignored", *url, ParseState::hostname));
  EXPECT_EQ(url->href(), "https://b.example:8080/p?q#f");
  // A port in a hostname is refused as a whole.
  EXPECT_FALSE(shell::url::parse_with_state_override("c.example:1", *url, ParseState::hostname));
  // 443 is the https default, so setting it leaves the port empty. 99999 then fails and leaves the
  // URL unchanged.
  EXPECT_TRUE(shell::url::parse_with_state_override("443", *url, ParseState::port));
  EXPECT_EQ(url->port(), "");
  EXPECT_FALSE(shell::url::parse_with_state_override("99999", *url, ParseState::port));
  EXPECT_EQ(url->href(), "https://b.example/p?q#f");
}

TEST(Url, DeepRelativePathsStayLinear) {
  // Many ".." segments against a deep base: each pops one segment.
  std::string base_text = "https://h/";
  for (int i = 0; i < 2000; ++i) base_text += "d/";
  auto base = shell::url::parse(base_text);
  ASSERT_TRUE(base.has_value());
  std::string rel;
  for (int i = 0; i < 1999; ++i) rel += "../";
  // The base path's trailing empty segment is dropped first, then each of the 1999 ".." pops one
  // "d" of 2000, leaving "/d" before "x".
  auto url = shell::url::parse(rel + "x", &*base);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->pathname(), "/d/x");
}

}  // namespace
