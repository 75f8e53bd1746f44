/*
 * Runs one update. check walks the configured endpoints, fills their placeholders, and fetches and
 * parses each manifest; the first usable answer becomes an Update. download streams that Update's
 * package into a private temporary file and passes the file to signature verification.
 * download_and_install runs download and then the installer under a process-wide lock. The Updater
 * owns its setup but only refers to the transport and runner it was given.
 */
#include "shell/update/updater.hpp"

#include <mutex>

#include "shell/update/endpoint_placeholders.hpp"
#include "shell/update/minisign.hpp"
#include "shell/update/private_temp_file.hpp"
#include "shell/update/update_manifest.hpp"

namespace shell::update {

namespace {

// The download's file is named as its kind's packages are.
std::string_view package_file_suffix(PackageKind kind) {
  switch (kind) {
    case PackageKind::AppImage: return ".AppImage";
    case PackageKind::Deb: return ".deb";
    case PackageKind::Rpm: return ".rpm";
    case PackageKind::Unknown: break;
  }
  return "";
}

}  // namespace

std::string updater_user_agent(std::string_view app_name, const SemanticVersion& version) {
  return std::string(app_name) + "/" + version.to_string() + " (updater)";
}

Updater::Updater(UpdaterSetup setup, UpdateTransport& transport, ProcessRunner& runner)
    : setup_(std::move(setup)), transport_(transport), runner_(runner) {}

Result<std::optional<Update>> Updater::check() {
  if (setup_.config.endpoints.empty()) return fail("no update endpoints are configured");
  const std::string current = setup_.current_version.to_string();
  const EndpointValues values{current, "linux", "x86_64", setup_.installation.kind};
  const HttpHeaders headers{{"Accept", "application/json"}, {"User-Agent", setup_.user_agent}};

  std::string failures;
  for (const auto& endpoint : setup_.config.endpoints) {
    const std::string url = fill_endpoint_placeholders(endpoint, values);
    // The lambda gathers every way one endpoint can fail into a single Result, so the loop has one
    // place to record the failure and move on.
    auto answer = [&]() -> Result<std::optional<UpdateManifest>> {
      // The filled address is checked again: a placeholder value must not change its scheme.
      if (auto ok = check_transport_address(url, setup_.config.dangerous_insecure_transport_protocol); !ok)
        return std::unexpected(ok.error());
      auto response = transport_.get(url, headers, MANIFEST_BODY_LIMIT);
      if (!response) return std::unexpected(response.error());
      return read_check_response(*response, setup_.installation.kind);
    }();
    if (!answer) {
      // Failures accumulate as "<url>: <message>" joined by "; " for the final error.
      failures += (failures.empty() ? "" : "; ") + url + ": " + answer.error().message;
      continue;
    }
    // The first endpoint that answers decides. A 204 or a version not above the running one ends
    // the check with no update, and later endpoints are not asked.
    if (!*answer || !is_newer((*answer)->version, setup_.current_version)) return std::optional<Update>{};
    UpdateManifest& manifest = **answer;
    return Update{std::move(manifest.version_text), current,         std::move(manifest.notes),
                  std::move(manifest.pub_date),     std::move(manifest.url), std::move(manifest.signature)};
  }
  return fail("no update endpoint gave a manifest (" + failures + ")");
}

Result<VerifiedPackage> Updater::download(const Update& update, const ChunkCallback& on_chunk,
                                         const DownloadFinishedCallback& on_finished) {
  // The address comes from the manifest, so it gets the same scheme and host check as the
  // endpoints before any file is opened.
  if (auto ok = check_transport_address(update.download_url, setup_.config.dangerous_insecure_transport_protocol); !ok)
    return fail("the update's download address is refused: " + ok.error().message);
  auto file = PrivateTempFile::open_for_writing(package_file_suffix(setup_.installation.kind),
                                                setup_.install_options.temp_base);
  if (!file) return std::unexpected(file.error());
  // The writer returns append's error as it is, which ends the transfer. on_chunk fires only after
  // a piece has been appended.
  auto status = transport_.download(
      update.download_url, {{"Accept", "application/octet-stream"}, {"User-Agent", setup_.user_agent}},
      setup_.package_body_limit, [&](std::string_view bytes, std::optional<std::uint64_t> content_length) {
        if (auto written = file->append(bytes); !written) return written;
        if (on_chunk) on_chunk(bytes.size(), content_length);
        return Result<void>{};
      });
  if (!status) return std::unexpected(status.error());
  // The status is checked only after the transfer returns. For a non-2xx answer the transport does
  // not read the body, so nothing of it reached the file.
  if (*status < 200 || *status > 299) return fail("Download request failed with status: " + std::to_string(*status));
  // The file is finished before on_finished fires and before verification; a failure here skips
  // both.
  if (auto finished = file->finish(); !finished) return std::unexpected(finished.error());
  if (on_finished) on_finished();
  return verify_package(std::move(*file), update.signature, setup_.config.pubkey);
}

Result<void> Updater::download_and_install(const Update& update, const ChunkCallback& on_chunk,
                                           const DownloadFinishedCallback& on_finished) {
  // One installation per process: a second one would ask for the password
  // again and install the same package over the first.
  static std::mutex installing;
  // try_to_lock makes a concurrent call fail at once instead of waiting. The mutex is static, so
  // it covers every Updater in the process, and it is held through both download and install.
  std::unique_lock guard(installing, std::try_to_lock);
  if (!guard.owns_lock()) return fail("an update is already being installed");
  auto package = download(update, on_chunk, on_finished);
  if (!package) return std::unexpected(package.error());
  return install_update(*package, update.version, setup_.installation, runner_, setup_.install_options);
}

}  // namespace shell::update
