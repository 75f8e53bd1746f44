/*
 * Runs the tray's update install as a task on the async runtime. A process-wide flag lets at most
 * one task run at a time. The task checks for an update, announces the download, installs it and
 * restarts the app; any failure to find an update becomes one notification.
 */
#include "src/lib/update_installer.hpp"

#include <atomic>

#include "shell/app/async_runtime.hpp"
#include "shell/notification/notification_service.hpp"
#include "shell/update/updater_service.hpp"

namespace qelm {
namespace {

std::atomic<bool> install_running{false};

void notify(const shell::App& app, std::string title, std::string body) {
  if (auto* notifications = app.service<shell::NotificationService>())
    notifications->show({.title = std::move(title), .body = std::move(body)});
}

void notify_check_failed(const shell::App& app) {
  notify(app, "QELM", "Couldn't fetch the update. Please try again later.");
}

}  // namespace

void install_update(InstallUpdateTask task) {
  auto* service = task.app.service<shell::UpdaterService>();
  // This starts as an error, so a missing service and a failed updater creation take the same path
  // as a failed check.
  shell::Result<std::unique_ptr<shell::UpdaterSession>> updater = shell::fail("no updater service");
  if (service) updater = service->make_updater();
  std::optional<shell::update::Update> update;
  if (updater) {
    // A check that fails and a check that finds no update both leave update empty.
    if (auto found = (*updater)->check(); found && *found) update = std::move(**found);
  }
  if (!update) {
    notify_check_failed(task.app);
    return;
  }
  notify(task.app, "QELM \u2014 updating", "Downloading v" + update->version + "\u2026");
  // A failed download or install returns with no notification and no restart.
  if (!(*updater)->download_and_install(*update)) return;
  task.app.restart();
}

bool start_install_update_task(const shell::App& app) {
  // exchange sets the flag and returns its old value, so a call made while a task runs returns
  // false without spawning another.
  if (install_running.exchange(true)) return false;
  auto spawned = shell::AsyncRuntime::global().spawn([task = InstallUpdateTask{app}] {
    install_update(task);
    // The flag is cleared after the body returns, whatever its outcome, so a later install can
    // start.
    install_running = false;
  });
  if (!spawned) {
    // No thread to check on: the same as a check that could not run.
    install_running = false;
    notify_check_failed(app);
  }
  return true;
}

}  // namespace qelm
