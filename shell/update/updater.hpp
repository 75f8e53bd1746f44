// The updater: checks the configured endpoints for a newer version, then
// downloads, verifies and installs it. Every call blocks (network, dialogs,
// package tools): run it on a worker thread, never on the main thread.
// Callbacks fire on the calling thread. One Updater per check is cheap.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/base/error.hpp"
#include "shell/base/semver.hpp"
#include "shell/update/installer.hpp"
#include "shell/update/package_kind.hpp"
#include "shell/update/process_runner.hpp"
#include "shell/update/update_transport.hpp"
#include "shell/update/updater_config.hpp"

namespace shell::update {

// Largest manifest read: a version, its notes and a few platform entries fit
// many times over, and a hostile endpoint cannot make the check hold more.
inline constexpr std::size_t MANIFEST_BODY_LIMIT = 1'048'576;
// Largest package downloaded: far above any real one, and what a hostile host
// can make the download write to the disk at most.
inline constexpr std::size_t PACKAGE_BODY_LIMIT = std::size_t(1) << 30;

// A newer version that a check found.
struct Update {
  std::string version;          // SemVer text, without a leading "v"
  std::string current_version;  // the running version's text
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string download_url;
  std::string signature;  // base64 of the minisign signature file
};

struct UpdaterSetup {
  UpdaterConfig config;
  SemanticVersion current_version;
  Installation installation;   // usually detect_installation(...)
  std::string user_agent;      // see updater_user_agent
  InstallOptions install_options;
  std::size_t package_body_limit = PACKAGE_BODY_LIMIT;
};

// "<app name>/<version> (updater)".
std::string updater_user_agent(std::string_view app_name, const SemanticVersion& version);

using ChunkCallback = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;
using DownloadFinishedCallback = std::function<void()>;

class Updater {
 public:
  // `transport` and `runner` must outlive the updater.
  Updater(UpdaterSetup setup, UpdateTransport& transport, ProcessRunner& runner);

  // Tries the endpoints in order (placeholders filled, "Accept: application/json")
  // until one answers: 204 or a manifest without a newer version is no update
  // (nullopt); a newer version is an Update. An endpoint that fails (transport
  // error, status outside 2xx, a body over MANIFEST_BODY_LIMIT, unreadable
  // manifest) passes to the next; when
  // none answers, the error names each failure.
  Result<std::optional<Update>> check();

  // Streams the package into a private temporary file ("Accept: application/octet-stream",
  // no content coding; a status outside 2xx fails with "Download request failed with
  // status: <n>", a package over the setup's limit fails) and verifies its signature
  // against the configured key. `on_chunk` (per piece received) / `on_finished` may be empty.
  Result<VerifiedPackage> download(const Update& update, const ChunkCallback& on_chunk = {},
                                   const DownloadFinishedCallback& on_finished = {});

  // `download`, and only then the installation. On success the program has not
  // been restarted yet. While one call runs in the process, any other fails
  // at once with "an update is already being installed".
  Result<void> download_and_install(const Update& update, const ChunkCallback& on_chunk = {},
                                    const DownloadFinishedCallback& on_finished = {});

 private:
  UpdaterSetup setup_;
  UpdateTransport& transport_;
  ProcessRunner& runner_;
};

}  // namespace shell::update
