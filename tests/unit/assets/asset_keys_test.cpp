#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/assets/asset_keys.hpp"

namespace {

TEST(AssetCandidateKeys, ResolvesRequestPaths) {
  const struct { const char* path; const char* key; } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/games", "/games"},
      {"/games/", "/games"},
      {"/a%20b", "/a b"},
      {"a/b", "/a/b"},
      {"//x", "/x"},
      {"//", "/"},                 // one "/" dropped at the end, one at the front
      {"/%2F", "/"},               // decoded after the trailing "/" is dropped
      {"/caf%C3%A9", "/caf\xC3\xA9"},
      {"/100%", "/100%"},          // a lone or broken escape stays as it is
      {"/%zz%4", "/%zz%4"},
  };
  for (const auto& c : cases) {
    const std::string key = c.key;
    const std::vector<std::string> expected = {key, key + ".html", key + "/index.html", "/index.html"};
    EXPECT_EQ(shell::asset_candidate_keys(c.path), expected) << '"' << c.path << '"';
  }
}

}  // namespace
