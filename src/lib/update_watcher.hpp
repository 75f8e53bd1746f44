// The update watcher: checks the manifest at start and 6 hours after each check; a newer
// version it has not recorded yet goes into the pending slot and the tray is refreshed.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "shell/app/app.hpp"

namespace qelm {

inline constexpr std::chrono::seconds UPDATE_CHECK_INTERVAL{21'600};

struct UpdateWatcherContext {
  shell::App app;
};

struct RefreshTrayJob {
  shell::App app;
};

// The watcher thread's body; never returns.
[[noreturn]] void watch_for_updates(UpdateWatcherContext context);

// One cycle's decision after a check found `version`: true when it is to be recorded and
// announced (stores it unless the slot's lock is poisoned).
bool record_found_version(const std::string& version);

// Main thread: re-applies the current state so the menu shows the pending update.
void refresh_tray(RefreshTrayJob job);

}  // namespace qelm
