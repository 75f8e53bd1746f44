#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/bridge/asset_protocol.hpp"
#include "shell/window/navigation_target.hpp"
#include "src/lib/window_rules.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// A fake "xdg-open" first on PATH that appends each argument list, one line per call.
class FakeOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    record_ = dir_ / "calls.txt";
    std::ofstream script(dir_ / "xdg-open");
    script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$*\" >> '" << record_.string() << "'\n";
    script.close();
    fs::permissions(dir_ / "xdg-open", fs::perms::owner_all);
    old_path_ = std::getenv("PATH");
    setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
  }
  std::vector<std::string> calls(std::size_t expected) const {
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) {
      lines.clear();
      std::ifstream in(record_);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return lines;
  }
  test_support::TempDir temp_;
  const fs::path& dir_ = temp_.path();
  fs::path record_;
  std::string old_path_;
};

TEST_F(FakeOpener, WebAddressesLoadEverythingElseGoesToTheOpenerAlone) {
  const std::pair<std::string, bool> cases[] = {
      {"http://example.org/a", true},
      {"https://any.host.example/x?y#z", true},
      {"HTTPS://EXAMPLE.ORG/", true},
      {"httpx://example.org/", false},
      {"http2://example.org/", false},
      {"mailto:someone@example.org", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"data:text/html,<b>x</b>", false},
      {std::string(shell::ASSET_ORIGIN) + "/index.html", false},
      {"x:$(touch /tmp/qelm-should-not-exist) 'a b'", false},
  };
  std::vector<std::string> expected_calls;
  for (const auto& [address, loads] : cases) {
    EXPECT_EQ(qelm::guard_navigation(shell::navigation_target(address)), loads) << address;
    if (!loads) expected_calls.push_back("1|" + address);
  }
  auto recorded = calls(expected_calls.size());
  std::sort(recorded.begin(), recorded.end());
  std::sort(expected_calls.begin(), expected_calls.end());
  EXPECT_EQ(recorded, expected_calls);
  EXPECT_FALSE(fs::exists("/tmp/qelm-should-not-exist"));
}

TEST(ServicePages, SiteOriginAndHttpsPagesOfTheDomainAndItsSubdomains) {
  auto pages = qelm::ServicePages::make("https://app.qelm.example", "qelm.example");
  ASSERT_TRUE(pages) << pages.error().message;
  const std::pair<const char*, bool> cases[] = {
      {"https://app.qelm.example/games?x=1#top", true},
      {"https://APP.qelm.example/", true},
      {"https://qelm.example/news", true},
      {"https://shop.qelm.example/", true},
      {"https://a.b.qelm.example/deep", true},
      {"http://qelm.example/", false},              // the domain's pages count over https only
      {"http://shop.qelm.example/", false},
      {"https://qelm.example.evil.org/", false},    // the domain as a prefix of another
      {"https://evilqelm.example/", false},         // the domain as a suffix of another name
      {"https://qelm.example@evil.org/", false},    // the domain as user name
      {"https://evil.org/?qelm.example", false},
      {"https://evil.org/https://app.qelm.example/", false},
      {"mailto:help@qelm.example", false},
      {"about:blank", false},
      {"", false},
      {"not an address", false},
  };
  for (const auto& [address, ours] : cases) EXPECT_EQ(pages->contains(address), ours) << address;
}

TEST(ServicePages, AnHttpSiteOriginCountsWithItsPortOnly) {
  auto pages = qelm::ServicePages::make("http://127.0.0.1:47801", "qelm.test");
  ASSERT_TRUE(pages) << pages.error().message;
  EXPECT_TRUE(pages->contains("http://127.0.0.1:47801/clans"));
  EXPECT_FALSE(pages->contains("http://127.0.0.1:47802/clans"));
  EXPECT_FALSE(pages->contains("https://127.0.0.1:47801/clans"));
  EXPECT_FALSE(pages->contains("http://localhost:47801/clans"));
}

TEST_F(FakeOpener, NewWindowsOfTheServiceLoadHereOthersGoToTheOpener) {
  auto pages = qelm::ServicePages::make("https://app.qelm.example", "qelm.example");
  ASSERT_TRUE(pages);
  const std::pair<std::string, bool> cases[] = {
      {"https://app.qelm.example/clans", true},
      {"https://help.qelm.example/faq", true},
      {"https://elsewhere.example/page", false},
      {"http://app.qelm.example.evil.org/", false},
      {"mailto:someone@example.org", false},
  };
  std::vector<std::string> expected_calls;
  for (const auto& [address, here] : cases) {
    EXPECT_EQ(qelm::open_new_window(*pages, shell::navigation_target(address)), here) << address;
    if (!here) expected_calls.push_back("1|" + address);
  }
  auto recorded = calls(expected_calls.size());
  std::sort(recorded.begin(), recorded.end());
  std::sort(expected_calls.begin(), expected_calls.end());
  EXPECT_EQ(recorded, expected_calls);
}

TEST(NavigationTarget, SchemeIsLowerCasedAndTheAddressKept) {
  auto target = shell::navigation_target("HTTPS://Example.org/Path");
  EXPECT_EQ(target.scheme, "https");
  EXPECT_EQ(target.href, "HTTPS://Example.org/Path");
  EXPECT_EQ(shell::navigation_target("no scheme here").scheme, "");
}

TEST(NavigationTarget, FrameLocalAddressesAreThePagesOwn) {
  const std::pair<const char*, bool> cases[] = {
      {"about:blank", true},      {"ABOUT:blank#top", true},   {"about:srcdoc", true},
      {"about:blank?x", true},    {"data:text/html,x", true},  {"blob:http://127.0.0.1:47801/0f3e", true},
      {"about:config", false},    {"about:blankx", false},     {"about:", false},
      {"mailto:a@b.c", false},    {"http://x/about:blank", false}, {"javascript:1", false},
      {"app://localhost/", false}, {"ipc://localhost/x", false},
  };
  for (const auto& [address, local] : cases)
    EXPECT_EQ(shell::is_frame_local(shell::navigation_target(address)), local) << address;
}

TEST(GuardNavigation, NoOpenerOnTheSystemStillCancels) {
  const std::string old_path = std::getenv("PATH");
  setenv("PATH", "/nonexistent", 1);
  EXPECT_FALSE(qelm::guard_navigation(shell::navigation_target("mailto:a@b.c")));
  setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
