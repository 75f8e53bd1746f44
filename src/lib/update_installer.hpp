// The install task that the tray's "update" entry starts on the async runtime.
#pragma once

#include "shell/app/app.hpp"

namespace qelm {

struct InstallUpdateTask {
  shell::App app;
};

// The task's body: check, announce, download, verify, install, restart; or say it failed.
void install_update(InstallUpdateTask task);

// Starts one task unless one is already running (a second would install the same
// package over the same program again); returns whether it started one.
bool start_install_update_task(const shell::App& app);

}  // namespace qelm
