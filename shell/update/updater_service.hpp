// The updater service: reads its configuration from the context's "updater" plugin entry
// when the application is built, and makes updaters that check, download, verify and
// install. Updaters block: use them on the async runtime or another worker thread.
#pragma once

#include <memory>
#include <optional>

#include "shell/app/service.hpp"
#include "shell/update/updater.hpp"

namespace shell {

class UpdaterSession;

class UpdaterService : public Service {
 public:
  std::string_view name() const override { return "updater"; }
  Result<void> init(App& app) override;
  // Pages reach it through page_api::UpdaterPageService, which adds its page commands.

  // Any thread: a fresh updater for one check (and the download that may follow).
  Result<std::unique_ptr<UpdaterSession>> make_updater() const;

 private:
  std::optional<update::UpdaterConfig> config_;
  SemanticVersion current_version_;
  std::string app_name_;
  std::string package_name_;
};

// One updater with its own HTTP transport (the system's certificate store).
class UpdaterSession {
 public:
  UpdaterSession(update::UpdaterSetup setup);
  ~UpdaterSession();
  UpdaterSession(const UpdaterSession&) = delete;
  UpdaterSession& operator=(const UpdaterSession&) = delete;

  Result<std::optional<update::Update>> check();
  Result<void> download_and_install(const update::Update& update, const update::ChunkCallback& on_chunk = {},
                                    const update::DownloadFinishedCallback& on_finished = {});
  // The two halves of download_and_install, for a page that downloads first and installs
  // later: the package fetched whole and its signature verified; then installed as `update`. One
  // installation runs at a time in the process, whichever of the three started it.
  Result<update::VerifiedPackage> download(const update::Update& update, const update::ChunkCallback& on_chunk = {},
                                           const update::DownloadFinishedCallback& on_finished = {});
  Result<void> install(const update::Update& update, const update::VerifiedPackage& package);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace shell
