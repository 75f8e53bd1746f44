// The tray menu for a state: entries, ids, texts, checks, in display order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/app/app.hpp"
#include "shell/base/error.hpp"
#include "shell/tray/menu_model.hpp"

namespace qelm {

// The texts that name the tray menu's entries; the shell hands them back when one is chosen.
struct TrayMenuId {
  static constexpr std::string_view SHOW = "show";
  static constexpr std::string_view NAVIGATE = "nav:";  // followed by the site path
  static constexpr std::string_view CANCEL = "cancel";
  static constexpr std::string_view AUTOSTART = "autostart";
  static constexpr std::string_view START_MINIMIZED = "start-min";
  static constexpr std::string_view VERSION = "version";
  static constexpr std::string_view UPDATE = "update";
  static constexpr std::string_view QUIT = "quit";
};

struct TrayMenuInputs {
  std::string_view state;
  bool start_on_login = false;
  bool start_minimized = false;
  std::string version;                         // the package version's text form
  std::optional<std::string> pending_version;  // an available update
};

// Pure: the menu the inputs call for.
shell::MenuModel tray_menu_model(const TrayMenuInputs& inputs);

// Main thread: reads the start-on-login service, the start-minimized flag and the pending
// update, then builds the menu.
shell::Result<shell::MenuModel> build_tray_menu(const shell::App& app, std::string_view state);

}  // namespace qelm
