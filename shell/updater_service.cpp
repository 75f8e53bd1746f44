/*
 * Builds updater sessions on the shell's blocking HTTP client. UpdaterService::init records the
 * "updater" plugin configuration and the package info; make_updater detects this installation
 * through a probe and hands the resulting UpdaterSetup to a new UpdaterSession. The session's
 * Parts holds a ClientTransport, a process runner and the Updater that uses both. The transport
 * creates its client on the first request and reuses it for every later one. No install lock is
 * taken in this file.
 */
#include "shell/updater_service.hpp"

#include <cstdlib>

#include "shell/app.hpp"
#include "shell/http/blocking_client.hpp"
#include "shell/update/package_kind.hpp"
#include "shell/update/process_runner.hpp"

namespace shell {
namespace {

// The updater's HTTP over the shell's blocking client: system roots, no size or time limit.
class ClientTransport final : public update::UpdateTransport {
 public:
  explicit ClientTransport(std::string user_agent) : user_agent_(std::move(user_agent)) {}

  // If creating the client fails, client_ stays empty and the next call tries again. Transport
  // errors come back as failures carrying the client's message; a non-success HTTP status is not
  // an error here and reaches the caller in the response.
  Result<update::HttpResponse> get(const std::string& url, const update::HttpHeaders& headers) override {
    if (!client_) {
      http::ClientOptions options;
      options.user_agent = user_agent_;
      options.trust = http::SystemStore{};
      auto client = http::BlockingClient::create(std::move(options));
      if (!client) return std::unexpected(client.error());
      client_.emplace(std::move(*client));
    }
    auto response = client_->get(url, headers);
    if (!response) return fail(response.error().message);
    return update::HttpResponse{.status = response->status, .body = std::move(response->body)};
  }

 private:
  std::string user_agent_;
  // Optional because the client is built lazily and its creation can fail.
  std::optional<http::BlockingClient> client_;
};

}  // namespace

// transport and runner are declared before updater, so they are built before it and outlive it, as
// the Updater's references to them need.
struct UpdaterSession::Parts {
  ClientTransport transport;
  update::SpawnProcessRunner runner;
  update::Updater updater;

  // transport copies setup.user_agent before setup is moved into updater; declaration order
  // guarantees that sequence.
  explicit Parts(update::UpdaterSetup setup)
      : transport(setup.user_agent), updater(std::move(setup), transport, runner) {}
};

UpdaterSession::UpdaterSession(update::UpdaterSetup setup) : parts_(std::make_unique<Parts>(std::move(setup))) {}
UpdaterSession::~UpdaterSession() = default;

Result<std::optional<update::Update>> UpdaterSession::check() { return parts_->updater.check(); }

Result<void> UpdaterSession::download_and_install(const update::Update& update, const update::ChunkCallback& on_chunk,
                                                  const update::DownloadFinishedCallback& on_finished) {
  return parts_->updater.download_and_install(update, on_chunk, on_finished);
}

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
  if (!config_) return fail("the updater is not configured");
  // Lives only for this call and serves the installation probe; the session gets its own runner
  // inside Parts.
  update::SpawnProcessRunner probe_runner;
  update::UpdaterSetup setup{
      .config = *config_,
      .current_version = current_version_,
      .installation = update::detect_installation(update::InstallationProbe::for_this_process(package_name_, &probe_runner)),
      .user_agent = update::updater_user_agent(app_name_, current_version_),
      .install_options = {},
  };
  return std::make_unique<UpdaterSession>(std::move(setup));
}

}  // namespace shell
