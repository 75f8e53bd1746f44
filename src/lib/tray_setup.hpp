#pragma once

#include "shell/app/app.hpp"
#include "shell/base/error.hpp"
#include "shell/bridge/invoke.hpp"

namespace qelm {

// A step of the set-up hook (main thread): the tray icon with the "gray" look and menu.
shell::Result<void> create_tray(shell::App& app);

// The page command handler: only "set_tray_state" is the program's own.
bool handle_page_command(shell::Invoke& invoke);

}  // namespace qelm
