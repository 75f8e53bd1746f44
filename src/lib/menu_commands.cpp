/*
 * Maps tray menu ids and tray icon clicks to actions: showing or navigating the main window,
 * quitting, login autostart, a start-minimized flag file and installing an update. Each toggle
 * flips the current setting and then refreshes the tray so its menu shows the new state.
 */
#include "src/lib/menu_commands.hpp"

#include <filesystem>
#include <fstream>

#include "qelm/settings.hpp"
#include "shell/autostart/autostart_service.hpp"
#include "src/lib/start_minimized.hpp"
#include "src/lib/tray_menu.hpp"
#include "src/lib/tray_state.hpp"
#include "src/lib/update_installer.hpp"
#include "src/lib/update_watcher.hpp"
#include "src/lib/window_rules.hpp"

namespace qelm {
namespace {

void toggle_start_on_login(const shell::App& app) {
  if (auto* autostart = app.service<shell::AutostartService>()) {
    // A status that cannot be read counts as disabled, so the toggle then enables; the results of
    // enable and disable are ignored.
    if (autostart->is_enabled().value_or(false)) (void)autostart->disable();
    else (void)autostart->enable();
  }
  refresh_tray(RefreshTrayJob{app});
}

void toggle_start_minimized(const shell::App& app) {
  const bool minimized = is_start_minimized(app);
  if (auto path = start_minimized_path(app)) {
    std::error_code ec;
    // Parent folders are made first so the flag file can be opened; it is rewritten as 0 or 1, the
    // opposite of what was read.
    std::filesystem::create_directories(path->parent_path(), ec);
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    out << (minimized ? "0" : "1");
  }
  refresh_tray(RefreshTrayJob{app});
}

}  // namespace

std::string navigation_script(std::string_view path) {
  std::string cleaned;
  // Drops each apostrophe, the character that delimits the script's string literal: /it's becomes
  // /its.
  for (char c : path)
    if (c != '\'') cleaned += c;
  return "window.location.assign('" + std::string(settings::SITE_ORIGIN) + cleaned + "')";
}

void navigate_main_window(const shell::App& app, std::string_view path) {
  show_main_window(app);
  auto window = get_main_window(app);
  if (!window) return;
  (void)window->eval(navigation_script(path));
}

// Exact ids are checked first; an id that starts with the NAVIGATE prefix carries the path after
// it.
void handle_menu_event(const shell::App& app, const std::string& id) {
  if (id == TrayMenuId::SHOW) show_main_window(app);
  else if (id == TrayMenuId::QUIT) app.exit(0);
  else if (id == TrayMenuId::CANCEL) navigate_main_window(app, "/my-wagers");
  else if (id == TrayMenuId::AUTOSTART) toggle_start_on_login(app);
  else if (id == TrayMenuId::START_MINIMIZED) toggle_start_minimized(app);
  else if (id == TrayMenuId::UPDATE) start_install_update_task(app);
  else if (id.starts_with(TrayMenuId::NAVIGATE))
    navigate_main_window(app, std::string_view(id).substr(TrayMenuId::NAVIGATE.size()));
}

void handle_tray_icon_event(const shell::App& app, const shell::TrayIconEvent& event) {
  if (event.kind == shell::TrayIconEvent::Kind::Click && event.button == shell::MouseButton::Left &&
      event.button_state == shell::MouseButtonState::Up)
    show_main_window(app);
}

}  // namespace qelm
