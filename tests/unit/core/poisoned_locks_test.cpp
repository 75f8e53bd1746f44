// Poisons the process-wide locks, so it runs in a binary of its own.
#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/app/app_state.hpp"
#include "src/lib/tray_menu.hpp"
#include "src/lib/tray_state.hpp"
#include "src/lib/update_watcher.hpp"

namespace {

template <typename Lock>
void poison(Lock lock) {
  try {
    auto guard = lock();
    throw std::runtime_error("failure while holding the lock");
  } catch (const std::runtime_error&) {
  }
}

shell::App headless_app() {
  auto state = std::make_shared<shell::AppState>();
  state->main_thread = std::this_thread::get_id();
  state->context.package.version = *shell::SemanticVersion::parse("0.1.0");
  return shell::App(state);
}

TEST(PoisonedLocks, AreTreatedAsTheirUsersPromise) {
  auto app = headless_app();
  qelm::lock_pending_update_version().value() = "1.2.3";
  EXPECT_FALSE(qelm::record_found_version("1.2.3"));  // same version: nothing to announce
  EXPECT_TRUE(qelm::record_found_version("1.2.4"));
  EXPECT_EQ(qelm::lock_pending_update_version().value(), "1.2.4");

  qelm::apply_tray_state(app, "red");
  poison([] { return qelm::lock_current_tray_state(); });
  EXPECT_TRUE(qelm::lock_current_tray_state().poisoned());
  EXPECT_EQ(qelm::current_tray_state(), "gray");
  qelm::apply_tray_state(app, "green");  // the write is skipped
  EXPECT_EQ(qelm::lock_current_tray_state().value(), "red");
  EXPECT_EQ(qelm::current_tray_state(), "gray");

  poison([] { return qelm::lock_pending_update_version(); });
  auto menu = qelm::build_tray_menu(app, "gray");
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->entries.size(), 14u);  // the pending version counts as absent
  // The watcher counts a poisoned slot as a different version, skips the store, still refreshes.
  EXPECT_TRUE(qelm::record_found_version("1.2.4"));
  EXPECT_EQ(qelm::lock_pending_update_version().value(), "1.2.4");
}

}  // namespace
