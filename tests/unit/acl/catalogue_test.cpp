/*
 * Loads the permission catalogue once for the whole suite into a heap-held map keyed by manifest
 * name. Every test reads that map through the static manifests_ pointer or the manifest and
 * default_members helpers. The tests pin the manifest keys and their byte order, and the command,
 * permission and default-set counts of each manifest. They also check the rule tying each
 * permission identifier to its single command, the stated order of default sets, and how one
 * identifier recurs across manifests. SetUpTestSuite fills the map before any test runs and
 * TearDownTestSuite frees it afterwards; no test modifies it.
 */
#include "context/access/permission_catalogue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::acl::AccessManifest;

class Catalogue : public testing::Test {
 protected:
  // The catalogue is built once and copied into a map that lives for the whole suite, so each test
  // sees the same data without rebuilding it.
  static void SetUpTestSuite() { manifests_ = new std::map<std::string, AccessManifest>(qelm::build_permission_catalogue()); }
  static void TearDownTestSuite() { delete manifests_; }
  // std::map::at throws std::out_of_range for a key not in the catalogue, so a misspelt key fails
  // the test with an exception instead of reading an empty manifest.
  static const AccessManifest& manifest(const std::string& key) { return manifests_->at(key); }
  static std::vector<std::string> default_members(const std::string& key) {
    // Dereferences the default set without checking it. CountsPerManifest asserts that every
    // listed manifest has one. Members come back in stored order, not sorted.
    return manifest(key).default_set->permissions;
  }
  static std::map<std::string, AccessManifest>* manifests_;
};
std::map<std::string, AccessManifest>* Catalogue::manifests_ = nullptr;

TEST_F(Catalogue, KeysIterateInByteOrder) {
  std::vector<std::string> keys;
  // std::map iterates keys in std::less<std::string> order. That is why "core" comes before
  // "core:app" (a prefix sorts first) and "notification" comes after every "core:" key.
  for (const auto& [key, _] : *manifests_) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"autostart", "core", "core:app", "core:event", "core:image", "core:menu",
                                            "core:path", "core:resources", "core:tray", "core:webview",
                                            "core:window", "notification", "updater"}));
}

TEST_F(Catalogue, CountsPerManifest) {
  struct Row {
    const char* key;
    std::size_t commands, permissions, defaults;
  };
  // Each row holds the commands, permissions and default members of one manifest. Permissions are
  // twice the commands because every command has an allow and a deny permission. "core" has no
  // permissions but 9 default members.
  const Row rows[] = {{"autostart", 3, 6, 3},       {"core", 0, 0, 9},         {"core:app", 15, 30, 8},
                      {"core:event", 4, 8, 4},      {"core:image", 5, 10, 5},  {"core:menu", 22, 44, 22},
                      {"core:path", 8, 16, 8},      {"core:resources", 1, 2, 1}, {"core:tray", 12, 24, 12},
                      {"core:webview", 18, 36, 4},  {"core:window", 78, 156, 28}, {"notification", 16, 32, 16},
                      {"updater", 4, 8, 4}};
  std::size_t commands = 0, permissions = 0, defaults = 0;
  for (const Row& row : rows) {
    const AccessManifest& m = manifest(row.key);
    std::size_t allows = 0;
    // Only allow lists are summed, so deny permissions add nothing. With one command per
    // permission, this count equals the number of "allow-" permissions.
    for (const auto& [id, p] : m.permissions) allows += p.allow.size();
    EXPECT_EQ(allows, row.commands) << row.key;
    EXPECT_EQ(m.permissions.size(), row.permissions) << row.key;
    // ASSERT stops this test before the dereference on the next line if a manifest has no default
    // set.
    ASSERT_TRUE(m.default_set) << row.key;
    EXPECT_EQ(m.default_set->permissions.size(), row.defaults) << row.key;
    commands += allows, permissions += m.permissions.size(), defaults += m.default_set->permissions.size();
  }
  // The totals follow from the rows: commands 3+0+15+4+5+22+8+1+12+18+78+16+4 = 186, permissions
  // 2×186 = 372, and the default members sum to 124.
  EXPECT_EQ(commands, 186u);
  EXPECT_EQ(permissions, 372u);
  EXPECT_EQ(defaults, 124u);
}

TEST_F(Catalogue, EveryPermissionNamesOneCommandByTheNamingRule) {
  for (const auto& [key, m] : *manifests_) {
    EXPECT_FALSE(m.global_scope_schema) << key;
    EXPECT_TRUE(m.permission_sets.empty()) << key;
    EXPECT_EQ(m.default_set->identifier, "default") << key;
    EXPECT_EQ(m.default_set->description, "") << key;
    bool seen_deny = false;
    for (const auto& [id, p] : m.permissions) {
      EXPECT_EQ(p.identifier, id);
      // Every optional field of a permission stays empty; only its allow or deny list carries
      // data.
      EXPECT_FALSE(p.description || p.scope_allow || p.scope_deny || p.platforms || p.version) << id;
      // Exactly one command, in either allow or deny, otherwise the indexing below would read an
      // empty list.
      ASSERT_EQ(p.allow.size() + p.deny.size(), 1u) << key << " " << id;
      const bool allows = !p.allow.empty();
      const std::string& command = allows ? p.allow[0] : p.deny[0];
      // Commands use underscores only. The identifier is derived from the command: for example,
      // "set_icon_with_as_template" gives "allow-set-icon-with-as-template", as checked at the end
      // of this test.
      EXPECT_EQ(command.find('-'), std::string::npos) << command;
      EXPECT_EQ(id, allows ? qelm::allow_permission_id(command) : qelm::deny_permission_id(command));
      // Every "allow-" comes before every "deny-", and each command has both.
      EXPECT_FALSE(allows && seen_deny) << key << " " << id;
      // seen_deny becomes true at the first deny and stays true, so any allow met after it fails.
      // This relies on the iteration order of m.permissions.
      seen_deny = seen_deny || !allows;
      const std::string other = allows ? qelm::deny_permission_id(command) : qelm::allow_permission_id(command);
      // The paired identifier is computed from the same command, so a lone allow or lone deny is
      // reported with the missing name.
      EXPECT_TRUE(m.permissions.contains(other)) << key << " lacks " << other;
    }
    // "core" is skipped: its default members name other manifests' default sets, not permissions
    // of its own.
    if (key == "core") continue;
    for (const std::string& member : m.default_set->permissions) {
      ASSERT_TRUE(m.permissions.contains(member)) << key << " default names " << member;
      // Default sets may name only allow permissions; a deny there would fail here.
      EXPECT_FALSE(m.permissions.at(member).allow.empty()) << key << " default names a deny: " << member;
    }
  }
  const auto& tray = manifest("core:tray").permissions;
  EXPECT_EQ(tray.at("allow-set-icon-with-as-template").allow, std::vector<std::string>{"set_icon_with_as_template"});
  EXPECT_EQ(tray.at("deny-set-icon-with-as-template").deny, std::vector<std::string>{"set_icon_with_as_template"});
}

// The nine members are area default sets in stated order, path first, not in the byte order of
// their names.
TEST_F(Catalogue, CoreNamesTheAreaDefaultSetsAndHoldsNoPermission) {
  EXPECT_TRUE(manifest("core").permissions.empty());
  EXPECT_EQ(default_members("core"),
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
}

// The expected lists are deliberately unsorted; for example, "allow-enable" precedes
// "allow-disable", so any re-sorting of default sets fails this test.
TEST_F(Catalogue, DefaultSetsKeepTheirStatedOrder) {
  EXPECT_EQ(default_members("autostart"),
            (std::vector<std::string>{"allow-enable", "allow-disable", "allow-is-enabled"}));
  EXPECT_EQ(default_members("core:app"),
            (std::vector<std::string>{"allow-version", "allow-name", "allow-shell-version", "allow-identifier",
                                      "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                                      "allow-supports-multiple-windows"}));
  EXPECT_EQ(default_members("core:webview"),
            (std::vector<std::string>{"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                                      "allow-internal-toggle-devtools"}));
  EXPECT_EQ(default_members("updater"),
            (std::vector<std::string>{"allow-check", "allow-download", "allow-install",
                                      "allow-download-and-install"}));
  // Only the ends of the 28-member window set and the 16-member notification set are pinned.
  const auto window = default_members("core:window");
  EXPECT_EQ(window.front(), "allow-get-all-windows");
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
  const auto notification = default_members("notification");
  EXPECT_EQ(notification.front(), "allow-is-permission-granted");
  EXPECT_EQ(notification.back(), "allow-permission-state");
}

TEST_F(Catalogue, WindowPermissionsIterateAllowsThenDeniesInCommandOrder) {
  std::vector<std::string> ids;
  for (const auto& [id, _] : manifest("core:window").permissions) ids.push_back(id);
  // 156 = 78 commands × 2. The first 78 ids are allows and the last 78 are denies.
  ASSERT_EQ(ids.size(), 156u);
  EXPECT_EQ(ids[0], "allow-activity-name");
  EXPECT_EQ(ids[1], "allow-available-monitors");
  EXPECT_EQ(ids[77], "allow-unminimize");
  EXPECT_EQ(ids[78], "deny-activity-name");
  EXPECT_EQ(ids[155], "deny-unminimize");
  // substr(6) strips "allow-" and substr(5) strips "deny-". For example, ids[0] and ids[78] both
  // reduce to "activity-name", so both halves list the commands in the same order.
  for (std::size_t i = 0; i < 78; ++i) EXPECT_EQ(ids[i].substr(6), ids[i + 78].substr(5));
}

TEST_F(Catalogue, RepeatedCommandNamesAreSeparatePermissionsPerManifest) {
  const std::pair<const char*, std::vector<const char*>> repeated[] = {
      {"allow-new", {"core:image", "core:menu", "core:tray"}},
      {"allow-is-enabled", {"autostart", "core:menu", "core:window"}},
      {"allow-set-icon", {"core:menu", "core:tray", "core:window"}},
      {"allow-register-listener", {"core:app", "notification"}},
      {"allow-show", {"core:window", "notification"}},
      {"allow-close", {"core:resources", "core:window"}}};
  // Holders are collected while walking the outer map, so each expected list must be in
  // manifest-key byte order.
  for (const auto& [id, keys] : repeated) {
    std::vector<std::string> holders;
    for (const auto& [key, m] : *manifests_) {
      if (m.permissions.contains(id)) holders.push_back(key);
    }
    EXPECT_EQ(holders, std::vector<std::string>(keys.begin(), keys.end())) << id;
  }
  // core:resources has one command, close, so its first permission is the allow for it.
  EXPECT_EQ(manifest("core:resources").permissions.begin()->first, "allow-close");
}

}  // namespace
