/*
 * Builds the tray menu in two layers. build_tray_menu gathers inputs from the running app: the
 * autostart status, the start-minimized flag, the version and any pending update. tray_menu_model
 * then turns those inputs into the menu without touching the app. Entry ids come from TrayMenuId,
 * and each navigation entry carries its site path after the NAVIGATE prefix.
 */
#include "src/lib/tray_menu.hpp"

#include "shell/autostart/autostart_service.hpp"
#include "src/lib/start_minimized.hpp"
#include "src/lib/tray_state.hpp"

namespace qelm {

shell::MenuModel tray_menu_model(const TrayMenuInputs& inputs) {
  static constexpr std::pair<std::string_view, std::string_view> site_sections[] = {
      {"/games", "Games"}, {"/marketplace", "Wagers"}, {"/leaderboard", "Ranks"},
      {"/clans", "Clans"}, {"/settings", "Profile"},   {"/wallet", "Wallet"},
  };
  shell::MenuModel menu;
  menu.item(std::string(TrayMenuId::SHOW), "Open QELM").separator();
  // Each id is the prefix followed by the path; for example, Wallet gets "nav:/wallet".
  for (auto [path, text] : site_sections) menu.item(std::string(TrayMenuId::NAVIGATE) + std::string(path), std::string(text));
  // The cancel entry appears only in the exact "yellow" state.
  if (inputs.state == "yellow") menu.separator().item(std::string(TrayMenuId::CANCEL), "Cancel open wager");
  menu.separator()
      .check(std::string(TrayMenuId::AUTOSTART), "Start on boot", inputs.start_on_login)
      .check(std::string(TrayMenuId::START_MINIMIZED), "Start minimized to tray", inputs.start_minimized)
      .separator()
      .item(std::string(TrayMenuId::VERSION), "QELM v" + inputs.version, false);
  // The update entry shows only while a pending version is recorded.
  if (inputs.pending_version)
    menu.item(std::string(TrayMenuId::UPDATE),
              "Update available (v" + *inputs.pending_version + ") \u2014 click to install");
  menu.item(std::string(TrayMenuId::QUIT), "Quit");
  return menu;
}

shell::Result<shell::MenuModel> build_tray_menu(const shell::App& app, std::string_view state) {
  TrayMenuInputs inputs{.state = state};
  if (auto* autostart = app.service<shell::AutostartService>()) {
    auto enabled = autostart->is_enabled();
    // The box shows unchecked when the autostart query fails or when there is no autostart
    // service.
    inputs.start_on_login = enabled.value_or(false);
  }
  inputs.start_minimized = is_start_minimized(app);
  inputs.version = app.package_info().version.to_string();
  {
    // The lock is held only inside this block. A poisoned lock leaves the menu with no update
    // entry.
    auto pending = lock_pending_update_version();
    if (!pending.poisoned()) inputs.pending_version = pending.value();
  }
  return tray_menu_model(inputs);
}

}  // namespace qelm
