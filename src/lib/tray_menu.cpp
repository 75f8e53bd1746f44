#include "src/lib/tray_menu.hpp"

#include "shell/autostart_service.hpp"
#include "src/lib/start_minimized.hpp"
#include "src/lib/tray_state.hpp"

namespace qelm {

shell::MenuModel tray_menu_model(const TrayMenuInputs& inputs) {
  shell::MenuModel menu;
  menu.item("show", "Open QELM")
      .separator()
      .item("nav:/games", "Games")
      .item("nav:/marketplace", "Wagers")
      .item("nav:/leaderboard", "Ranks")
      .item("nav:/clans", "Clans")
      .item("nav:/settings", "Profile")
      .item("nav:/wallet", "Wallet");
  if (inputs.state == "yellow") menu.separator().item("cancel", "Cancel open wager");
  menu.separator()
      .check("autostart", "Start on boot", inputs.start_on_login)
      .check("start-min", "Start minimized to tray", inputs.start_minimized)
      .separator()
      .item("version", "QELM v" + inputs.version, false);
  if (inputs.pending_version)
    menu.item("update", "Update available (v" + *inputs.pending_version + ") \u2014 click to install");
  menu.item("quit", "Quit");
  return menu;
}

shell::Result<shell::MenuModel> build_tray_menu(const shell::App& app, std::string_view state) {
  TrayMenuInputs inputs{.state = state};
  if (auto* autostart = app.service<shell::AutostartService>()) {
    auto enabled = autostart->is_enabled();
    inputs.start_on_login = enabled.value_or(false);
  }
  inputs.start_minimized = is_start_minimized(app);
  inputs.version = app.package_info().version.to_string();
  {
    auto pending = lock_pending_update_version();
    if (!pending.poisoned()) inputs.pending_version = pending.value();
  }
  return tray_menu_model(inputs);
}

}  // namespace qelm
