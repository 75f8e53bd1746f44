// What the tray menu's entries and the tray icon's clicks do (main thread).
#pragma once

#include <string>
#include <string_view>

#include "shell/app/app.hpp"
#include "shell/tray/tray_icon.hpp"

namespace qelm {

void handle_menu_event(const shell::App& app, const std::string& id);
void handle_tray_icon_event(const shell::App& app, const shell::TrayIconEvent& event);

// Shows the main window and moves its page to the site origin + path (apostrophes removed).
void navigate_main_window(const shell::App& app, std::string_view path);
std::string navigation_script(std::string_view path);

}  // namespace qelm
