// The access question and the caller classification on small hand-made data.
#include "shell/acl/judge.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace shell::acl;

// Compiles a glob for the grant tables below; a text that does not compile is reported as a
// failure that names it.
LabelGlob glob(const char* text) {
  auto g = LabelGlob::compile(text);
  EXPECT_TRUE(g.has_value()) << text;
  return std::move(*g);
}

// Works like glob, but the failure also carries the error's message; the conditional reads error()
// only when the result holds no value.
OriginPattern pattern(const char* text) {
  auto p = OriginPattern::make(text);
  EXPECT_TRUE(p.has_value()) << text << ": " << (p ? "" : p.error().message);
  return std::move(*p);
}

// Parses a page address and wraps it as a remote caller, the kind of caller that only
// remote-origin grants can admit.
CallerOrigin remote(const char* url) {
  auto page = shell::url::parse(url);
  EXPECT_TRUE(page.has_value()) << url;
  return CallerOrigin::remote(std::move(*page));
}

// Builds a grant with no scope id. The window globs and the webview globs are separate lists, and
// origin says which callers the grant covers.
CommandGrant entry(std::vector<LabelGlob> windows, std::vector<LabelGlob> webviews, GrantOrigin origin) {
  return CommandGrant{.scope_id = std::nullopt, .windows = std::move(windows), .webviews = std::move(webviews),
                      .origin = std::move(origin)};
}

// One local grant has window glob main and webview glob side-[0-9], and either list matching is
// enough. Window other with webview side-3 is admitted, and window main with any webview is
// admitted. Other with side-x matches neither list.
TEST(ResolveAccess, WebviewGlobsAdmitBeforeWindowGlobs) {
  AccessAuthority authority;
  authority.allowed["plugin:a|b"].push_back(entry({glob("main")}, {glob("side-[0-9]")}, GrantOrigin::local()));
  const auto local = CallerOrigin::local();
  EXPECT_TRUE(resolve_access(authority, "plugin:a|b", "other", "side-3", local));
  EXPECT_TRUE(resolve_access(authority, "plugin:a|b", "main", "anything", local));
  EXPECT_FALSE(resolve_access(authority, "plugin:a|b", "other", "side-x", local));
  // The labels match, but the only grant is local, so a remote caller is refused.
  EXPECT_FALSE(resolve_access(authority, "plugin:a|b", "main", "side-3", remote("https://x.example/")));
}

TEST(ResolveAccess, ADeniedEntryForTheOriginRefusesWhateverTheLabels) {
  AccessAuthority authority;
  authority.allowed["plugin:a|b"].push_back(entry({glob("*")}, {}, GrantOrigin::remote(pattern("https://*.example"))));
  authority.allowed["plugin:a|b"].push_back(entry({glob("*")}, {}, GrantOrigin::local()));
  // The deny names a window that no caller below uses: labels are not consulted.
  authority.denied["plugin:a|b"].push_back(entry({glob("never")}, {}, GrantOrigin::remote(pattern("https://bad.example"))));
  // The page address lies under the denied origin, and that alone refuses the call, although
  // window and webview are both main and the wildcard allow entries would admit them.
  EXPECT_FALSE(resolve_access(authority, "plugin:a|b", "main", "main", remote("https://bad.example/page")));
  // The result is the list of grants that admitted the call. Only the remote grant fits this
  // caller, so the local grant is filtered out and the list has one entry.
  const auto good = resolve_access(authority, "plugin:a|b", "main", "main", remote("https://good.example/"));
  ASSERT_TRUE(good);
  ASSERT_EQ(good->size(), 1u);
  EXPECT_EQ(good->front().origin.remote_pattern()->source(), "https://*.example");
  // The deny entry is remote-only, so a local caller passes on to the local allow grant.
  EXPECT_TRUE(resolve_access(authority, "plugin:a|b", "main", "main", CallerOrigin::local()));
}

// The grants returned are copies of the authority's entries, yet their compiled pattern compares
// equal to the one stored there, so copying a grant does not compile it again.
TEST(ResolveAccess, CopiesShareTheCompiledPattern) {
  AccessAuthority authority;
  authority.allowed["plugin:a|b"].push_back(entry({glob("main")}, {}, GrantOrigin::remote(pattern("https://a.example"))));
  const auto found = resolve_access(authority, "plugin:a|b", "main", "main", remote("https://a.example/x"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->front().origin.remote_pattern()->compiled(),
            authority.allowed["plugin:a|b"].front().origin.remote_pattern()->compiled());
}

// A pattern without a path matches every page of that origin. A written path restricts the path
// only: the page's query and fragment are still ignored, as the app case with ?x=1#y shows.
// source() keeps the text exactly as given, with no slash added.
TEST(OriginPatternMake, ABareOriginAdmitsEveryPathQueryAndFragment) {
  const OriginPattern bare = pattern("https://app.example");
  for (const char* url : {"https://app.example/", "https://app.example/a/b?c=d#e", "https://app.example/#x"}) {
    auto page = shell::url::parse(url);
    ASSERT_TRUE(page);
    EXPECT_TRUE(bare.matches(*page)) << url;
  }
  // A written path stays as written.
  const OriginPattern app_only = pattern("https://app.example/app");
  auto root = shell::url::parse("https://app.example/other");
  auto app = shell::url::parse("https://app.example/app?x=1#y");
  ASSERT_TRUE(root && app);
  EXPECT_FALSE(app_only.matches(*root));
  EXPECT_TRUE(app_only.matches(*app));
  EXPECT_EQ(bare.source(), "https://app.example");
}

// Names with the exact, case-sensitive prefix plugin: split into a service before the first bar
// and a command after it. Anything past a second bar is dropped, and a missing part is empty.
// Every other name is an application command with an empty service and command.
TEST(SplitCommandName, PluginAndApplicationNames) {
  struct Row {
    const char* name;
    CommandName::Kind kind;
    const char* service;
    const char* command;
  };
  const auto plugin = CommandName::Kind::plugin;
  const auto app = CommandName::Kind::application;
  for (const Row& row : {Row{"plugin:updater|check", plugin, "updater", "check"},
                         Row{"plugin:updater", plugin, "updater", ""},
                         Row{"plugin:updater|check|more", plugin, "updater", "check"},
                         Row{"plugin:|x", plugin, "", "x"},
                         Row{"plugin:", plugin, "", ""},
                         Row{"Plugin:updater|check", app, "", ""},
                         Row{"set_tray_state", app, "", ""}}) {
    const CommandName parts = split_command_name(row.name);
    EXPECT_EQ(parts.kind, row.kind) << row.name;
    EXPECT_EQ(parts.service, row.service) << row.name;
    EXPECT_EQ(parts.command, row.command) << row.name;
  }
}

// With default rules, only the program's own asset pages count as local. The served rules add a
// front-end address, matched exactly on scheme, host and port, and the custom scheme bundle,
// admitted for any host. A caller that is not local keeps the page address unchanged as its remote
// URL.
TEST(ClassifyCaller, LocalPagesByAssetOriginFrontEndAndCustomScheme) {
  struct Row {
    const char* page;
    bool local;
  };
  auto plain = LocalPageRules::make();
  auto served = LocalPageRules::make(shell::ASSET_ORIGIN, "http://localhost:1420/", {"bundle"});
  ASSERT_TRUE(plain && served);
  // The pages the program serves itself are on app://localhost, and only there.
  for (const Row& row : {Row{"app://localhost/index.html", true}, Row{"app://localhost", true},
                         Row{"app://otherhost/index.html", false}, Row{"qelm-asset://localhost/index.html", false},
                         Row{"http://localhost/", false}, Row{"https://localhost/", false}, Row{"bundle://x/", false}}) {
    auto page = shell::url::parse(row.page);
    ASSERT_TRUE(page) << row.page;
    EXPECT_EQ(classify_caller(*page, *plain).is_local(), row.local) << row.page;
  }
  for (const Row& row : {Row{"app://localhost/index.html", true}, Row{"http://localhost:1420/x?y", true},
                         Row{"http://localhost:1421/", false}, Row{"https://localhost:1420/", false},
                         Row{"http://127.0.0.1:1420/", false}, Row{"bundle://anything/page", true}}) {
    auto page = shell::url::parse(row.page);
    ASSERT_TRUE(page) << row.page;
    const CallerOrigin caller = classify_caller(*page, *served);
    EXPECT_EQ(caller.is_local(), row.local) << row.page;
    if (!row.local) {
      ASSERT_NE(caller.remote_url(), nullptr);
      EXPECT_EQ(caller.remote_url()->href(), page->href());
    }
  }
}

}  // namespace
