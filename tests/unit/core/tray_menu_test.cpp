/*
 * Covers the tray's look and menu: the picture and tooltip chosen for each state word, the menu
 * model built from state, autostart, start-minimized and pending-version inputs, the process-wide
 * current state and pending version that apply_tray_state and build_tray_menu use, the
 * set_tray_state page command with its exact rejection texts, and the navigation script. rows
 * flattens the menu's variant entries so whole menus compare with ==, and expected_menu builds the
 * reference list. The tests share process-wide state, so a test that sets the pending version
 * clears it again.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "qelm/settings.hpp"
#include "shell/app/app_state.hpp"
#include "shell/bridge/invoke.hpp"
#include "src/lib/menu_commands.hpp"
#include "src/lib/tray_menu.hpp"
#include "src/lib/tray_setup.hpp"
#include "src/lib/tray_state.hpp"

namespace {

// Every text but the three exact colour words looks like "gray": picture and tooltip.
TEST(TrayState, OnlyExactColourWordsHaveTheirOwnLook) {
  // Pictures are compared by data pointer, so the test checks which built-in image is returned,
  // not its bytes.
  const auto gray = qelm::TRAY_ICON_GRAY.data();
  const std::tuple<const char*, const std::uint8_t*, const char*> cases[] = {
      {"green", qelm::TRAY_ICON_GREEN.data(), "QELM \u2014 match on"},
      {"yellow", qelm::TRAY_ICON_YELLOW.data(), "QELM \u2014 open wager pending"},
      {"red", qelm::TRAY_ICON_RED.data(), "QELM \u2014 result disputed"},
      {"gray", gray, "QELM \u2014 watching for your matches"},
      {"", gray, "QELM \u2014 watching for your matches"},
      {"Yellow", gray, "QELM \u2014 watching for your matches"},
      {"GREEN", gray, "QELM \u2014 watching for your matches"},
      {"red ", gray, "QELM \u2014 watching for your matches"},
      {" red", gray, "QELM \u2014 watching for your matches"},
      {"blue", gray, "QELM \u2014 watching for your matches"},
  };
  for (const auto& [state, picture, tooltip] : cases) {
    EXPECT_EQ(qelm::tray_icon_for(state).data(), picture) << "'" << state << "'";
    EXPECT_EQ(qelm::tray_tooltip_for(state), tooltip) << "'" << state << "'";
  }
}

TEST(TrayState, TooltipLengthsAndDistinctPictures) {
  // Sizes are UTF-8 bytes, and each tooltip has one em dash of three bytes; for green that is five
  // bytes before the dash, three for it and nine after, 17 in all.
  const std::pair<const char*, std::size_t> cases[] = {{"green", 17}, {"yellow", 27}, {"red", 24}, {"gray", 34}};
  for (const auto& [state, bytes] : cases) EXPECT_EQ(qelm::tray_tooltip_for(state).size(), bytes) << state;
  const std::span<const std::uint8_t> pictures[] = {qelm::TRAY_ICON_GRAY, qelm::TRAY_ICON_RED, qelm::TRAY_ICON_YELLOW,
                                                    qelm::TRAY_ICON_GREEN};
  // Each pair is compared once; distinct data pointers show no two states share a picture, and
  // non-empty spans show each picture has content.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_FALSE(pictures[i].empty());
    for (std::size_t j = i + 1; j < 4; ++j) EXPECT_NE(pictures[i].data(), pictures[j].data());
  }
}

// One flattened menu entry; the kind says which variant it came from, and separators carry an
// empty id and text so the defaulted == compares whole menus.
struct Row {
  std::string kind;  // "item", "check", "separator"
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  bool operator==(const Row&) const = default;
};

std::vector<Row> rows(const shell::MenuModel& menu) {
  std::vector<Row> out;
  for (const auto& entry : menu.entries) {
    // A plain item has no checked flag and keeps the default false; anything neither item nor
    // check becomes a separator row.
    if (auto* item = std::get_if<shell::MenuItem>(&entry)) out.push_back({"item", item->id, item->text, item->enabled});
    else if (auto* check = std::get_if<shell::CheckMenuItem>(&entry))
      out.push_back({"check", check->id, check->text, check->enabled, check->checked});
    else out.push_back({"separator", "", ""});
  }
  return out;
}

// Eight fixed rows, a separator and cancel item only for exactly "yellow", the two check items,
// the disabled version row, an update row when a pending version is given, and Quit last: 8 + 1 +
// 2 + 1 + 1 + 1 = 14 rows, 16 for yellow, one more with an update.
std::vector<Row> expected_menu(bool yellow, bool autostart, bool minimized, const char* pending) {
  std::vector<Row> m = {{"item", "show", "Open QELM"},          {"separator", "", ""},
                        {"item", "nav:/games", "Games"},         {"item", "nav:/marketplace", "Wagers"},
                        {"item", "nav:/leaderboard", "Ranks"},   {"item", "nav:/clans", "Clans"},
                        {"item", "nav:/settings", "Profile"},    {"item", "nav:/wallet", "Wallet"}};
  if (yellow) {
    m.push_back({"separator", "", ""});
    m.push_back({"item", "cancel", "Cancel open wager"});
  }
  m.push_back({"separator", "", ""});
  m.push_back({"check", "autostart", "Start on boot", true, autostart});
  m.push_back({"check", "start-min", "Start minimized to tray", true, minimized});
  m.push_back({"separator", "", ""});
  m.push_back({"item", "version", "QELM v0.1.0", false});
  // The update row's text embeds the pending version, e.g. "1.2.3" gives "Update available
  // (v1.2.3) — click to install".
  if (pending) m.push_back({"item", "update", std::string("Update available (v") + pending + ") \u2014 click to install"});
  m.push_back({"item", "quit", "Quit"});
  return m;
}

// Seven states, two autostart values, two start-minimized values, with and without a pending
// version: 7 × 2 × 2 × 2 = 56 menus. Only the exact word "yellow" adds the cancel rows; "Yellow",
// "" and "blue" get the plain layout.
TEST(TrayMenu, ModelForEveryStateAndChoice) {
  for (const char* state : {"gray", "green", "yellow", "red", "Yellow", "", "blue"}) {
    for (bool autostart : {false, true}) {
      for (bool minimized : {false, true}) {
        for (const char* pending : {static_cast<const char*>(nullptr), "1.2.3"}) {
          qelm::TrayMenuInputs inputs{.state = state, .start_on_login = autostart, .start_minimized = minimized,
                                      .version = "0.1.0"};
          if (pending) inputs.pending_version = pending;
          const bool yellow = std::string_view(state) == "yellow";
          auto menu = rows(qelm::tray_menu_model(inputs));
          EXPECT_EQ(menu, expected_menu(yellow, autostart, minimized, pending)) << state;
          EXPECT_EQ(menu.size(), (yellow ? 16u : 14u) + (pending ? 1u : 0u)) << state;
        }
      }
    }
  }
}

// An App over a fresh AppState with no window or tray, its main thread set to this one and its
// package name, version and identifier filled in.
shell::App headless_app() {
  auto state = std::make_shared<shell::AppState>();
  state->main_thread = std::this_thread::get_id();
  state->context.package.name = "QELM";
  state->context.package.version = *shell::SemanticVersion::parse("0.1.0");
  state->context.config.identifier = "unit.test.qelm";
  return shell::App(state);
}

// The current state lives for the whole process, so the first check holds only if no earlier test
// applied one. An empty applied state is stored as empty but read back as gray.
TEST(TrayState, CurrentStateIsGrayUntilAppliedThenExactlyWhatWasApplied) {
  EXPECT_EQ(qelm::current_tray_state(), "gray");
  auto app = headless_app();
  for (const char* state : {"yellow", "Yellow", "red ", "blue", "green"}) {
    qelm::apply_tray_state(app, state);  // no tray yet: recorded all the same
    EXPECT_EQ(qelm::current_tray_state(), state);
  }
  qelm::apply_tray_state(app, "");
  EXPECT_EQ(qelm::current_tray_state(), "gray");
  EXPECT_EQ(qelm::lock_current_tray_state().value(), "");
}

// The pending version is process-wide, so the test clears it at the end; otherwise later menus
// would gain the update row.
TEST(TrayMenu, BuildReadsThePendingVersion) {
  auto app = headless_app();
  auto without = qelm::build_tray_menu(app, "green");
  ASSERT_TRUE(without);
  EXPECT_EQ(rows(*without).size(), 14u);
  qelm::lock_pending_update_version().value() = "1.2.3";
  auto with = qelm::build_tray_menu(app, "yellow");
  ASSERT_TRUE(with);
  EXPECT_EQ(rows(*with), expected_menu(true, false, false, "1.2.3"));
  qelm::lock_pending_update_version().value().reset();
}

// handled is what handle_page_command returns, rejection the exact text given to reject, and
// expected_state the current state after the call.
struct InvokeCase {
  const char* command;
  shell::InvokePayload payload;
  bool handled;
  std::optional<std::string> rejection;
  std::string expected_state;
};

TEST(SetTrayStateCommand, ArgumentsAndAnswers) {
  auto app = headless_app();
  // Starting from red makes the first case a visible change; after it, every rejected or unhandled
  // call must leave green in place.
  qelm::apply_tray_state(app, "red");
  const InvokeCase cases[] = {
      {"set_tray_state", nlohmann::json{{"state", "green"}}, true, std::nullopt, "green"},
      {"set_tray_state", nlohmann::json::object(), true,
       "invalid args `state` for command `set_tray_state`: command set_tray_state missing required key state", "green"},
      {"set_tray_state", nlohmann::json{{"state", 5}}, true,
       "invalid args `state` for command `set_tray_state`: invalid type: integer `5`, expected a string", "green"},
      {"set_tray_state", nlohmann::json{{"state", true}}, true,
       "invalid args `state` for command `set_tray_state`: invalid type: boolean `true`, expected a string", "green"},
      {"set_tray_state", nlohmann::json{{"state", nullptr}}, true,
       "invalid args `state` for command `set_tray_state`: invalid type: null, expected a string", "green"},
      {"set_tray_state", std::vector<std::uint8_t>{1, 2}, true,
       "invalid args `state` for command `set_tray_state`: command set_tray_state expected a value for key state but "
       "the IPC call used a bytes payload",
       "green"},
      {"set_tray_State", nlohmann::json{{"state", "red"}}, false, std::nullopt, "green"},
      {"other", nlohmann::json{{"state", "red"}}, false, std::nullopt, "green"},
  };
  // Command names match case-sensitively: "set_tray_State" is not handled, and neither callback
  // runs.
  for (const auto& c : cases) {
    std::optional<nlohmann::json> resolved;
    std::optional<std::string> rejected;
    // Each callback only records its argument, so the checks below can tell which of resolve and
    // reject ran.
    shell::Invoke invoke{.command = c.command, .payload = c.payload, .app = app,
                         .resolve = [&](nlohmann::json v) { resolved = std::move(v); },
                         .reject = [&](std::string e) { rejected = std::move(e); }};
    EXPECT_EQ(qelm::handle_page_command(invoke), c.handled) << c.command;
    EXPECT_EQ(rejected, c.rejection) << c.command;
    if (c.handled && !c.rejection) {
      // A successful set answers with JSON null.
      EXPECT_EQ(resolved, nlohmann::json(nullptr));
    }
    if (!c.handled) {
      EXPECT_FALSE(resolved || rejected);
    }
    EXPECT_EQ(qelm::current_tray_state(), c.expected_state);
  }
}

// Apostrophes are removed from the path so it cannot end the quoted string: "/a'b');alert('x"
// becomes "/ab);alert(x". An empty path navigates to the bare origin.
TEST(Navigation, ScriptAssignsTheSiteOriginAndPathWithoutApostrophes) {
  const std::string origin(qelm::settings::SITE_ORIGIN);
  EXPECT_EQ(qelm::navigation_script("/games"), "window.location.assign('" + origin + "/games')");
  EXPECT_EQ(qelm::navigation_script("/a'b');alert('x"), "window.location.assign('" + origin + "/ab);alert(x')");
  EXPECT_EQ(qelm::navigation_script(""), "window.location.assign('" + origin + "')");
}

}  // namespace
