// Every call a page can make, judged against the real access data of the build
// (and of a production-shaped build), with the answer the page would see.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "context/access/page_access_grant.hpp"
#include "context/access/permission_catalogue.hpp"
#include "qelm/settings.hpp"
#include "shell/acl/judge.hpp"

namespace {

using namespace shell::acl;

// The site and subdomain pattern sources of this build, as stored in the loopback authority's
// entries.
const std::string SITE(qelm::settings::SITE_ORIGIN);
const std::string DOMAIN(qelm::settings::SERVICE_DOMAIN);
const std::string SUBDOMAINS = "https://*." + DOMAIN;
// A production-shaped build: the site on "app." of the service's domain.
const std::string PROD_DOMAIN = "qelm.example";
const std::string PROD_SITE = "https://app." + PROD_DOMAIN;
const std::string PROD_SUBDOMAINS = "https://*." + PROD_DOMAIN;

enum class Build { loopback, production };
// An empty caller means the case runs from a page the shell serves itself; it is classified from
// ASSET_ORIGIN below.
const std::optional<std::string> LOCAL;  // the caller is one of the shell's own pages

struct Case {
  Build build;
  std::string command;
  std::string window;
  std::string webview;
  std::optional<std::string> caller;  // page URL, or LOCAL
  // The text describe is expected to produce for this case.
  std::string outcome;
};

// GoogleTest prints a case through this overload when it fails. An empty caller is shown as
// "local".
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.command << " from " << c.caller.value_or("local") << " in " << c.window << "/" << c.webview;
}

// For example, refused(CHECK) gives "refused: Command plugin:updater|check not allowed by ACL",
// matching the text pinned in DispatchRefusals.
std::string refused(const std::string& name) { return "refused: " + not_allowed_by_acl(name); }

// "plugin <service>/<command> [<entry origins>]", "application <name> [...]" or
// "refused: <text>".
std::string describe(const Judgement& judgement) {
  // Lists each grant's origin as "local" or its pattern source. A comma is added once text holds
  // more than the opening "[", giving "[a, b]" or "[]".
  const auto entries = [](const std::vector<CommandGrant>& grants) {
    std::string text = "[";
    for (const CommandGrant& grant : grants) {
      if (text.size() > 1) text += ", ";
      text += grant.origin.is_local() ? "local" : grant.origin.remote_pattern()->source();
    }
    return text + "]";
  };
  if (const auto* r = std::get_if<Refused>(&judgement)) return "refused: " + r->message;
  if (const auto* p = std::get_if<DispatchToPlugin>(&judgement)) {
    return "plugin " + p->service + "/" + p->command + " " + entries(p->grants);
  }
  // The judgement is neither refused nor a plugin dispatch here; std::get would throw
  // bad_variant_access on any other alternative.
  const auto& a = std::get<DispatchToApplication>(judgement);
  return "application " + a.name + " " + entries(a.grants);
}

class JudgeTable : public testing::TestWithParam<Case> {
 protected:
  // The loopback authority comes from build_page_access_grant, the production one from
  // make_page_access_grant with PROD_SITE and PROD_DOMAIN. LocalPageRules drives classify_caller
  // in every case.
  static void SetUpTestSuite() {
    loopback_ = new AccessAuthority(qelm::build_page_access_grant(qelm::build_permission_catalogue()));
    auto production = qelm::make_page_access_grant(qelm::build_permission_catalogue(), PROD_SITE, PROD_DOMAIN);
    ASSERT_TRUE(production.has_value()) << production.error().message;
    production_ = new AccessAuthority(std::move(*production));
    auto rules = LocalPageRules::make();
    ASSERT_TRUE(rules.has_value()) << rules.error().message;
    rules_ = new LocalPageRules(std::move(*rules));
  }
  static void TearDownTestSuite() {
    delete loopback_;
    delete production_;
    delete rules_;
  }
  static AccessAuthority* loopback_;
  static AccessAuthority* production_;
  static LocalPageRules* rules_;
};
AccessAuthority* JudgeTable::loopback_ = nullptr;
AccessAuthority* JudgeTable::production_ = nullptr;
LocalPageRules* JudgeTable::rules_ = nullptr;

TEST_P(JudgeTable, AnswersAsThePageSeesIt) {
  const Case& c = GetParam();
  std::optional<CallerOrigin> caller;
  // The caller is classified the same way for local and remote cases. Asserting is_local first
  // makes a misclassified URL fail before any judgement is compared.
  if (!c.caller) {
    // A page the shell serves itself, classified as the bridge does.
    auto page = shell::url::parse(std::string(shell::ASSET_ORIGIN) + "/index.html");
    ASSERT_TRUE(page.has_value());
    caller = classify_caller(*page, *rules_);
    ASSERT_TRUE(caller->is_local());
  } else {
    auto page = shell::url::parse(*c.caller);
    ASSERT_TRUE(page.has_value()) << *c.caller;
    caller = classify_caller(*page, *rules_);
    ASSERT_FALSE(caller->is_local()) << *c.caller;
  }
  // Build::loopback selects the authority built from settings; anything else uses the production
  // authority.
  const AccessAuthority& authority = c.build == Build::loopback ? *loopback_ : *production_;
  EXPECT_EQ(describe(judge(authority, c.command, c.window, c.webview, *caller)), c.outcome);
}

// FETCH takes the bridge's own command name, which is judged without consulting the allowed keys.
const std::string CHECK = "plugin:updater|check";
const std::string FETCH(CHANNEL_DATA_FETCH_COMMAND);
const std::string SITE_PAGE = SITE + "/games";
const std::string SITE_DEEP = SITE + "/deep/path/?q=1&r=%20#frag";
const std::string APP_HOST_PAGE = "https://app." + DOMAIN + "/";
const std::string DEEP_SUBDOMAIN = "https://a.b.c." + DOMAIN + "/x?y#z";
const std::string BARE_DOMAIN = "https://" + DOMAIN + "/";
const std::string HTTP_SUBDOMAIN = "http://app." + DOMAIN + "/";
// No dot precedes DOMAIN here, so the host only ends with the domain's text and must not match
// "*.".
const std::string LOOKALIKE = "https://evil" + DOMAIN + "/";
// The domain appears inside a longer host, so a match on the leading part alone must fail.
const std::string SUFFIXED = "https://app." + DOMAIN + ".evil.example/";
const std::string PROD_PAGE = PROD_SITE + "/wallet?x=1#top";
const std::string PROD_OTHER = "https://a.b." + PROD_DOMAIN + "/";
const std::string PROD_HTTP = "http://app." + PROD_DOMAIN + "/";
const std::string PROD_BARE = "https://" + PROD_DOMAIN + "/";

const auto L = Build::loopback;
const auto P = Build::production;

// PROD_PAGE is "app." under the production domain, so both the site entry and the subdomain entry
// admit it, listed in stored order. Window labels are compared exactly, so "Main" is refused,
// while the web view label never matters. The empty command from a local page describes as
// "application  []" with two spaces because its name is empty. Loopback addresses, http and
// unrelated hosts are refused because none of the three entries matches.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, JudgeTable,
    testing::Values(
        // The site's pages reach the updater with the entry that admitted them.
        Case{L, CHECK, "main", "main", SITE_PAGE, "plugin updater/check [" + SITE + "]"},
        Case{L, CHECK, "main", "main", SITE_DEEP, "plugin updater/check [" + SITE + "]"},
        Case{L, CHECK, "main", "main", APP_HOST_PAGE, "plugin updater/check [" + SUBDOMAINS + "]"},
        Case{L, CHECK, "main", "main", DEEP_SUBDOMAIN, "plugin updater/check [" + SUBDOMAINS + "]"},
        Case{L, CHECK, "main", "main", LOCAL, "plugin updater/check [local]"},
        // On the application host both remote entries admit, in stored order.
        Case{P, CHECK, "main", "main", PROD_PAGE,
             "plugin updater/check [" + PROD_SITE + ", " + PROD_SUBDOMAINS + "]"},
        Case{P, CHECK, "main", "main", PROD_OTHER, "plugin updater/check [" + PROD_SUBDOMAINS + "]"},
        // The bare domain, plain http and look-alike hosts are refused.
        Case{L, CHECK, "main", "main", BARE_DOMAIN, refused(CHECK)},
        Case{L, CHECK, "main", "main", HTTP_SUBDOMAIN, refused(CHECK)},
        Case{L, CHECK, "main", "main", LOOKALIKE, refused(CHECK)},
        Case{L, CHECK, "main", "main", SUFFIXED, refused(CHECK)},
        Case{P, CHECK, "main", "main", PROD_BARE, refused(CHECK)},
        Case{P, CHECK, "main", "main", PROD_HTTP, refused(CHECK)},
        Case{L, CHECK, "main", "main", "https://127.0.0.1:47801/", refused(CHECK)},
        Case{L, CHECK, "main", "main", "http://127.0.0.1:47802/", refused(CHECK)},
        Case{L, CHECK, "main", "main", "http://localhost:47801/", refused(CHECK)},
        Case{L, CHECK, "main", "main", "https://elsewhere.example/", refused(CHECK)},
        // Only the window "main" is granted; the web view's label is not consulted.
        Case{L, CHECK, "other", "main", SITE_PAGE, refused(CHECK)},
        Case{L, CHECK, "other", "other", LOCAL, refused(CHECK)},
        Case{L, CHECK, "Main", "main", SITE_PAGE, refused(CHECK)},
        Case{L, CHECK, "main", "other", SITE_PAGE, "plugin updater/check [" + SITE + "]"},
        // Names without a key, even where the service and command are granted.
        Case{L, "plugin:updater", "main", "main", SITE_PAGE, refused("plugin:updater")},
        Case{L, "plugin:updater", "main", "main", LOCAL, refused("plugin:updater")},
        Case{L, "plugin:updater|", "main", "main", LOCAL, refused("plugin:updater|")},
        Case{L, "plugin:updater|check|now", "main", "main", SITE_PAGE, refused("plugin:updater|check|now")},
        Case{L, "plugin:updater|check|now", "main", "main", LOCAL, refused("plugin:updater|check|now")},
        Case{L, "plugin:updater|Check", "main", "main", SITE_PAGE, refused("plugin:updater|Check")},
        // A capital "P" makes an application command without a key.
        Case{L, "Plugin:updater|check", "main", "main", SITE_PAGE, refused("Plugin:updater|check")},
        Case{L, "Plugin:updater|check", "main", "main", LOCAL, "application Plugin:updater|check []"},
        // The program's own command passes from local pages only.
        Case{L, "set_tray_state", "main", "main", LOCAL, "application set_tray_state []"},
        Case{L, "set_tray_state", "other", "other", LOCAL, "application set_tray_state []"},
        Case{L, "set_tray_state", "main", "main", SITE_PAGE, refused("set_tray_state")},
        Case{L, "set_tray_state", "main", "main", APP_HOST_PAGE, refused("set_tray_state")},
        Case{L, "open_door", "main", "main", LOCAL, "application open_door []"},
        Case{L, "open_door", "main", "main", SITE_PAGE, refused("open_door")},
        // No page, local ones included, reaches notifications or start on login.
        Case{L, "plugin:notification|notify", "main", "main", LOCAL, refused("plugin:notification|notify")},
        Case{L, "plugin:notification|notify", "main", "main", SITE_PAGE, refused("plugin:notification|notify")},
        Case{L, "plugin:notification|notify", "main", "main", DEEP_SUBDOMAIN,
             refused("plugin:notification|notify")},
        Case{P, "plugin:notification|notify", "main", "main", PROD_PAGE, refused("plugin:notification|notify")},
        Case{L, "plugin:autostart|enable", "main", "main", LOCAL, refused("plugin:autostart|enable")},
        Case{L, "plugin:autostart|enable", "main", "main", SITE_PAGE, refused("plugin:autostart|enable")},
        Case{P, "plugin:autostart|enable", "main", "main", PROD_PAGE, refused("plugin:autostart|enable")},
        // Core commands outside the default sets have no key.
        Case{L, "plugin:window|close", "main", "main", SITE_PAGE, refused("plugin:window|close")},
        Case{L, "plugin:webview|create_webview", "main", "main", LOCAL, refused("plugin:webview|create_webview")},
        Case{L, "plugin:window|title", "main", "main", SITE_PAGE, "plugin window/title [" + SITE + "]"},
        Case{L, "plugin:app|shell_version", "main", "main", SITE_PAGE,
             "plugin app/shell_version [" + SITE + "]"},
        // The bridge's channel-data fetch passes whatever the grant says.
        Case{L, FETCH, "main", "main", SITE_PAGE, "plugin __bridge/fetch_channel_data []"},
        Case{L, FETCH, "other", "other", "https://elsewhere.example/", "plugin __bridge/fetch_channel_data []"},
        Case{L, FETCH, "main", "main", LOCAL, "plugin __bridge/fetch_channel_data []"},
        // An empty name is an application command.
        Case{L, "", "main", "main", LOCAL, "application  []"},
        Case{L, "", "main", "main", SITE_PAGE, refused("")}));

// Pins the exact refusal and not-found texts a page receives; refused() above builds on
// not_allowed_by_acl.
TEST(DispatchRefusals, TextsThePageSees) {
  EXPECT_EQ(not_allowed_by_acl("plugin:updater|check"), "Command plugin:updater|check not allowed by ACL");
  EXPECT_EQ(plugin_not_found("__bridge"), "plugin __bridge not found");
  EXPECT_EQ(plugin_command_not_found("check"), "Command check not found");
  EXPECT_EQ(application_command_not_found("Plugin:updater|check"), "Command Plugin:updater|check not found");
}

}  // namespace
