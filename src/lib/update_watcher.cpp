/*
 * Checks for an update in a loop on this thread, sleeping for the check interval after each cycle.
 * When it finds a version that is not yet recorded, it records it and asks the main thread to
 * reapply the current tray state, so the menu gains its update entry.
 */
#include "src/lib/update_watcher.hpp"

#include <thread>

#include "shell/app/async_runtime.hpp"
#include "shell/update/updater_service.hpp"
#include "src/lib/tray_state.hpp"

namespace qelm {

// Returns true when the version was not already recorded. The comparison and the store each take
// the lock on their own. A poisoned lock skips both and still returns true.
bool record_found_version(const std::string& version) {
  {
    auto slot = lock_pending_update_version();
    if (!slot.poisoned() && slot.value() == version) return false;
  }
  auto slot = lock_pending_update_version();
  if (!slot.poisoned()) slot.value() = version;
  return true;
}

void refresh_tray(RefreshTrayJob job) { apply_tray_state(job.app, current_tray_state()); }

void watch_for_updates(UpdateWatcherContext context) {
  while (true) {
    if (auto* service = context.app.service<shell::UpdaterService>()) {
      if (auto updater = service->make_updater()) {
        // A check that cannot start (no worker thread) fails this cycle like any other.
        auto checked = shell::AsyncRuntime::global().block_on([&] { return (*updater)->check(); });
        auto found = checked ? std::move(*checked) : std::unexpected(checked.error());
        if (found && *found && record_found_version((*found)->version)) {
          RefreshTrayJob job{context.app};
          context.app.run_on_main_thread([job] { refresh_tray(job); });
        }
      }
    }
    std::this_thread::sleep_for(UPDATE_CHECK_INTERVAL);
  }
}

}  // namespace qelm
