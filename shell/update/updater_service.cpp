/*
 * Wraps the update library in per-check sessions. UpdaterService::init reads the "updater" plugin
 * entry and the package info once, and make_updater turns them into an UpdaterSetup for a new
 * UpdaterSession. Each session keeps its HTTP transport, process runner, setup copy and Updater
 * together in one heap-allocated Parts, so the Updater's references to the transport and runner
 * stay valid for the session's whole life. download_and_install and install take a process-wide
 * mutex with try_to_lock, so a second installation fails at once instead of waiting; check and
 * download take no lock.
 */
#include "shell/update/updater_service.hpp"

#include <cstdlib>
#include <mutex>

#include "shell/app/app.hpp"
#include "shell/update/http_update_transport.hpp"
#include "shell/update/installer.hpp"
#include "shell/update/minisign.hpp"
#include "shell/update/package_kind.hpp"
#include "shell/update/process_runner.hpp"

namespace shell {
namespace {

// Whoever installs holds this: the tray's install task and a page's install never overlap.
std::mutex installing;

}  // namespace

struct UpdaterSession::Parts {
  update::HttpUpdateTransport transport;
  update::SpawnProcessRunner runner;
  update::UpdaterSetup setup;  // a copy, for the separate install
  update::Updater updater;

  // Members initialise in declaration order, not in the order of this list: transport and setup
  // read and copy `s` before `updater` takes it by move, so moving `s` into updater last is what
  // keeps the copy and the transport's arguments intact.
  explicit Parts(update::UpdaterSetup s)
      : transport(s.user_agent, s.config.dangerous_insecure_transport_protocol), setup(s), updater(std::move(s), transport, runner) {}
};

UpdaterSession::UpdaterSession(update::UpdaterSetup setup) : parts_(std::make_unique<Parts>(std::move(setup))) {}
UpdaterSession::~UpdaterSession() = default;

Result<std::optional<update::Update>> UpdaterSession::check() { return parts_->updater.check(); }

Result<void> UpdaterSession::download_and_install(const update::Update& update, const update::ChunkCallback& on_chunk,
                                                  const update::DownloadFinishedCallback& on_finished) {
  // try_to_lock never blocks: if another session is installing, this call fails at once. The guard
  // releases the mutex when the function returns, whether or not the install succeeds.
  std::unique_lock guard(installing, std::try_to_lock);
  if (!guard.owns_lock()) return fail("an update is already being installed");
  return parts_->updater.download_and_install(update, on_chunk, on_finished);
}

Result<update::VerifiedPackage> UpdaterSession::download(const update::Update& update,
                                                         const update::ChunkCallback& on_chunk,
                                                         const update::DownloadFinishedCallback& on_finished) {
  // No lock here, so downloads may run while another session installs; only the install steps are
  // serialised.
  return parts_->updater.download(update, on_chunk, on_finished);
}

Result<void> UpdaterSession::install(const update::Update& update, const update::VerifiedPackage& package) {
  std::unique_lock guard(installing, std::try_to_lock);
  if (!guard.owns_lock()) return fail("an update is already being installed");
  // Runs the installer directly from the setup copy's installation and options, not through the
  // Updater, which is why Parts keeps that copy.
  return update::install_update(package, update.version, parts_->setup.installation, parts_->runner,
                                parts_->setup.install_options);
}

// A missing "updater" entry leaves config_ empty and init still succeeds; only a present but
// unparsable entry fails init.
Result<void> UpdaterService::init(App& app) {
  auto entry = app.config().plugins.find("updater");
  if (entry != app.config().plugins.end()) {
    auto config = update::parse_updater_config(entry->second);
    if (!config) return std::unexpected(config.error());
    config_ = std::move(*config);
  }
  current_version_ = app.package_info().version;
  app_name_ = app.package_info().name;
  package_name_ = std::string(app.package_info().package_name);
  return {};
}

Result<std::unique_ptr<UpdaterSession>> UpdaterService::make_updater() const {
  // An unconfigured service yields an error on each call, not a session.
  if (!config_) return fail("the updater is not configured");
  update::UpdaterSetup setup{
      .config = *config_,
      .current_version = current_version_,
      .installation = update::this_installation(package_name_),
      .user_agent = update::updater_user_agent(app_name_, current_version_),
      .install_options = {},
  };
  return std::make_unique<UpdaterSession>(std::move(setup));
}

}  // namespace shell
