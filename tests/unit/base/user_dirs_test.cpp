/*
 * Checks how the user's configuration base directory is chosen, by passing user_config_base_dir
 * two lambdas in place of the environment and the user database, then comparing its answer with
 * each row of a table.
 */
#include <gtest/gtest.h>

#include <map>

#include "shell/base/user_dirs.hpp"

namespace {

// One row: a label printed on failure, the variables the fake environment holds, the home the user
// database reports, and the expected directory, or nullopt when none can be found.
struct Case {
  const char* name;
  std::map<std::string, std::string> env;
  std::optional<std::string> passwd_home;
  std::optional<std::string> expected;
};

TEST(UserConfigBaseDir, FollowsXdgThenHomeThenTheUserDatabase) {
  const Case cases[] = {
      {"absolute XDG_CONFIG_HOME", {{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/home/u"}}, "/pw", "/x/cfg"},
      {"relative XDG_CONFIG_HOME is ignored", {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}}, "/pw", "/home/u/.config"},
      {"empty XDG_CONFIG_HOME is ignored", {{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/pw", "/home/u/.config"},
      {"no XDG_CONFIG_HOME", {{"HOME", "/home/u"}}, "/pw", "/home/u/.config"},
      {"empty HOME falls back to the user database", {{"HOME", ""}}, "/pw", "/pw/.config"},
      {"no HOME falls back to the user database", {}, "/pw", "/pw/.config"},
      {"nothing at all", {{"HOME", ""}}, std::nullopt, std::nullopt},
  };
  // A relative or empty XDG_CONFIG_HOME counts as unset, and an empty HOME falls through to the
  // database's home plus /.config. The last row has an empty HOME and no database home, so no
  // directory comes back.
  for (const auto& c : cases) {
    auto env = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    auto home = [&] { return c.passwd_home; };
    auto dir = shell::user_config_base_dir(env, home);
    if (c.expected) {
      ASSERT_TRUE(dir.has_value()) << c.name;
      EXPECT_EQ(dir->string(), *c.expected) << c.name;
    } else {
      EXPECT_FALSE(dir.has_value()) << c.name;
    }
  }
}

}  // namespace
