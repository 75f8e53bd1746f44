// The tray menu for a state: entries, ids, texts, checks, in display order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/base/error.hpp"
#include "shell/tray/menu_model.hpp"

namespace qelm {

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
