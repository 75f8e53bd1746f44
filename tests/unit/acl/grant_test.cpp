/*
 * Builds one access authority for the whole suite from the permission catalogue, then checks what
 * it grants. The suite pins the 96 allowed keys in byte order against the GRANTED table. It checks
 * that the same keys come from resolving the core and updater default sets through the catalogue.
 * It also checks that every key carries three entries (local, site origin, subdomain pattern), all
 * bound to window "main", while the other authority tables stay empty. A separate test shows that
 * make_page_access_grant returns an error naming an origin that cannot be compiled.
 */
#include "context/access/page_access_grant.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "context/access/permission_catalogue.hpp"
#include "qelm/settings.hpp"

namespace {

using shell::acl::AccessAuthority;

// The granted commands, by service, as the product defines them.
const std::vector<std::pair<std::string, std::vector<std::string>>> GRANTED = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
      "supports_multiple_windows", "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
      "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
      "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
      "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
      "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
      "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
      "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
};

// The authority is built in SetUpTestSuite and deleted in TearDownTestSuite; the tests only read
// it through authority_.
class Grant : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // build_page_access_grant returns the authority directly, while make_page_access_grant, used
    // below, returns a value-or-error.
    authority_ = new AccessAuthority(qelm::build_page_access_grant(qelm::build_permission_catalogue()));
  }
  static void TearDownTestSuite() { delete authority_; }
  static AccessAuthority* authority_;
};
AccessAuthority* Grant::authority_ = nullptr;

TEST_F(Grant, HoldsTheNinetySixKeysInByteOrder) {
  std::vector<std::string> expected;
  // Services in GRANTED are listed in byte order and commands sorted within each service, so
  // concatenating them gives the expected sorted key order.
  for (const auto& [service, commands] : GRANTED) {
    for (const std::string& command : commands) expected.push_back("plugin:" + service + "|" + command);
  }
  std::vector<std::string> keys;
  for (const auto& [key, _] : authority_->allowed) keys.push_back(key);
  // 96 = 8+4+5+22+8+1+12+4+4+28 commands, which matches the default-member counts of the nine core
  // areas plus updater in the catalogue.
  ASSERT_EQ(keys.size(), 96u);
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(keys.front(), "plugin:app|bundle_type");
  EXPECT_EQ(keys.back(), "plugin:window|title");
  const auto webview_size = std::find(keys.begin(), keys.end(), "plugin:webview|webview_size");
  const auto activity_name = std::find(keys.begin(), keys.end(), "plugin:window|activity_name");
  // Checks the boundary between services: "webview" sorts before "window" because 'e' < 'i', so
  // the last webview key directly precedes the first window key.
  EXPECT_EQ(activity_name - webview_size, 1);
}

TEST_F(Grant, KeysAreTheCoreAndUpdaterDefaultSetsOfTheCatalogue) {
  // Resolved here through the catalogue: core's members name area sets, whose
  // "allow-" members name one command each.
  const auto& manifests = authority_->manifests;
  ASSERT_EQ(manifests.size(), 13u);
  std::set<std::string> resolved;
  const auto add_set = [&](const std::string& manifest_key) {
    // "core:" is 5 characters, so "core:window" becomes the service "window"; "updater" has no
    // prefix and is kept whole.
    const std::string service = manifest_key.starts_with("core:") ? manifest_key.substr(5) : manifest_key;
    const auto& m = manifests.at(manifest_key);
    for (const std::string& member : m.default_set->permissions) {
      // at throws if a default member names no permission. Only allow lists feed the resolved
      // keys.
      for (const std::string& command : m.permissions.at(member).allow) resolved.insert("plugin:" + service + "|" + command);
    }
  };
  for (const std::string& member : manifests.at("core").default_set->permissions) {
    // Strips the 8-character ":default" suffix; for example, "core:path:default" becomes the
    // manifest key "core:path".
    add_set(member.substr(0, member.size() - std::string(":default").size()));
  }
  add_set("updater");
  std::set<std::string> keys;
  for (const auto& [key, _] : authority_->allowed) keys.insert(key);
  // Compared as sets, so this checks membership only; ordering is covered by the test above.
  EXPECT_EQ(keys, resolved);
  for (const auto& key : keys) {
    EXPECT_FALSE(key.starts_with("plugin:autostart|") || key.starts_with("plugin:notification|")) << key;
  }
  // The application command has no key; the judge table shows it passes only from local pages.
  EXPECT_FALSE(keys.contains("set_tray_state"));
}

TEST_F(Grant, EveryKeyHasLocalSiteAndSubdomainEntriesInTheMainWindow) {
  const std::string subdomains = "https://*." + std::string(qelm::settings::SERVICE_DOMAIN);
  std::set<const void*> patterns;
  for (const auto& [key, entries] : authority_->allowed) {
    // Entries come in a fixed order: local first, then the site origin, then the subdomain
    // wildcard.
    ASSERT_EQ(entries.size(), 3u) << key;
    EXPECT_TRUE(entries[0].origin.is_local()) << key;
    ASSERT_NE(entries[1].origin.remote_pattern(), nullptr) << key;
    ASSERT_NE(entries[2].origin.remote_pattern(), nullptr) << key;
    EXPECT_EQ(entries[1].origin.remote_pattern()->source(), qelm::settings::SITE_ORIGIN) << key;
    EXPECT_EQ(entries[2].origin.remote_pattern()->source(), subdomains) << key;
    for (const auto& entry : entries) {
      EXPECT_FALSE(entry.scope_id) << key;
      ASSERT_EQ(entry.windows.size(), 1u) << key;
      EXPECT_EQ(entry.windows[0].text(), "main") << key;
      EXPECT_TRUE(entry.webviews.empty()) << key;
      // The address of each compiled pattern is recorded to detect sharing between entries.
      if (const auto* pattern = entry.origin.remote_pattern()) patterns.insert(pattern->compiled().get());
    }
  }
  // No compiled pattern is shared between entries.
  EXPECT_EQ(patterns.size(), 192u);
  // Nothing beyond the allowed table is filled: no denies, scopes, scope caches or application
  // manifest.
  EXPECT_TRUE(authority_->denied.empty());
  EXPECT_TRUE(authority_->command_scopes.empty());
  EXPECT_TRUE(authority_->global_scopes.empty());
  EXPECT_TRUE(authority_->command_scope_cache.empty());
  EXPECT_TRUE(authority_->global_scope_cache.values.empty());
  EXPECT_FALSE(authority_->global_scope_cache.failed);
  EXPECT_FALSE(authority_->has_app_manifest);
}

TEST(GrantBuilding, AnOriginThatDoesNotCompileFailsTheBuild) {
  auto authority = qelm::make_page_access_grant(qelm::build_permission_catalogue(), "https://[::1", "qelm.example");
  ASSERT_FALSE(authority.has_value());
  // The error message must quote the origin that failed.
  EXPECT_NE(authority.error().message.find("https://[::1"), std::string::npos) << authority.error().message;
}

}  // namespace
