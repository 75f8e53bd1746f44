// The tray-state poll thread: asks the tray API, pausing 3 s after every request, and
// hands each new state to the main thread.
#pragma once

#include <string>

#include "shell/app/app.hpp"

namespace qelm {

struct TrayPollerContext {
  shell::App app;
  std::string token;
};

struct ApplyPolledStateJob {
  shell::App app;
  std::string state;
};

// The thread body; never returns.
[[noreturn]] void poll_tray_state(TrayPollerContext context);

// Main thread.
void apply_polled_state(ApplyPolledStateJob job);

}  // namespace qelm
