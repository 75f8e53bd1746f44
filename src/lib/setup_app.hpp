#pragma once

#include "shell/app/app.hpp"
#include "shell/base/error.hpp"

namespace qelm {

// The set-up hook: token, main window, tray, background threads, start-up notification.
shell::Result<void> setup_app(shell::App& app);

}  // namespace qelm
