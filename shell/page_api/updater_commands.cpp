/*
 * Answers the updater's page commands: check, download, install and download_and_install. A check
 * runs on the async runtime and then returns to the main thread, where the update it found is held
 * as an UpdateResource under a rid owned by the asking page. That resource keeps the session the
 * check made, so later commands reuse it. Download and install commands claim the resource through
 * its busy flag and run their work through run_off_main; each closing lambda clears the flag. A
 * plain download keeps its verified package in the resource until install uses it and drops it.
 */
#include "shell/page_api/updater_commands.hpp"

#include <atomic>
#include <mutex>

#include "shell/app/app.hpp"
#include "shell/app/async_runtime.hpp"
#include "shell/bridge/invoke.hpp"
#include "shell/page_api/area_service.hpp"
#include "shell/page_api/args.hpp"
#include "shell/page_api/page_context.hpp"

namespace shell::page_api {
namespace {

// The page-held form of a found update: the session and update never change after the check, while
// the package comes and goes with downloads and installs.
class UpdateResource : public Resource {
 public:
  UpdateResource(std::shared_ptr<UpdaterSession> session, update::Update update)
      : session(std::move(session)), update(std::move(update)) {}
  std::string_view kind_name() const override { return "update"; }

  const std::shared_ptr<UpdaterSession> session;
  const update::Update update;
  std::atomic<bool> busy{false};  // a download or installation of this update runs

  // Replaces any package kept before, so only the latest download is installed.
  void keep(update::VerifiedPackage package) {
    std::lock_guard lock(mutex_);
    package_ = std::make_shared<update::VerifiedPackage>(std::move(package));
  }
  std::shared_ptr<update::VerifiedPackage> package() const {
    std::lock_guard lock(mutex_);
    return package_;
  }
  void forget_package() {
    std::lock_guard lock(mutex_);
    package_.reset();
  }

 private:
  // The download work writes package_ off the main thread while install reads it on the main
  // thread, so every access takes this lock.
  mutable std::mutex mutex_;
  std::shared_ptr<update::VerifiedPackage> package_;
};

// The progress callbacks that report through the page's channel.
struct Progress {
  std::shared_ptr<PageChannel> channel;
  bool started = false;

  // std::exchange makes Started go out only before the first chunk: chunks of 100 and 50 with
  // total 150 send Started { contentLength: 150 }, Progress 100, Progress 50.
  void chunk(std::size_t length, std::optional<std::uint64_t> total) {
    if (!std::exchange(started, true))
      channel->send({{"event", "Started"}, {"data", {{"contentLength", total ? nlohmann::json(*total) : nlohmann::json(nullptr)}}}});
    channel->send({{"event", "Progress"}, {"data", {{"chunkLength", length}}}});
  }
  void finished() { channel->send({{"event", "Finished"}}); }
};

// The atomic exchange lets only one command at a time own the update: a second claim while busy is
// true fails, and whoever succeeds must set busy back to false.
Result<std::shared_ptr<UpdateResource>> claim(PageApi& api, const Args& args) {
  auto rid = args.rid();
  if (!rid) return std::unexpected(rid.error());
  auto found = api.resources.get<UpdateResource>(*rid, "update");
  if (!found) return std::unexpected(found.error());
  if ((*found)->busy.exchange(true)) return fail("this update is already being downloaded or installed");
  return found;
}

// Only for a Result that holds an error; it rejects the call with that error's message.
void answer_now(Invoke& invoke, const Result<void>& failed) { invoke.reject(failed.error().message); }

}  // namespace

// Any of the four keys, whatever its value, is refused; allowDowngrades passes when absent or
// false and fails with the argument error when it is not a boolean.
Result<void> refuse_updater_options(const Args& args) {
  for (std::string_view key : {"headers", "timeout", "proxy", "target"})
    if (args.has(key)) return std::unexpected(args.error(key, "pages cannot set the updater's `" + std::string(key) + "`"));
  auto downgrades = args.optional_boolean("allowDowngrades");
  if (!downgrades) return std::unexpected(downgrades.error());
  if (downgrades->value_or(false))
    return std::unexpected(args.error("allowDowngrades", "pages cannot allow the updater to install an older version"));
  return {};
}

// For version "1.2.0" with no notes or date, body and date are null and rawJson is { version:
// "1.2.0" }.
nlohmann::json update_metadata(std::uint32_t rid, const update::Update& update) {
  auto optional = [](const std::optional<std::string>& text) { return text ? nlohmann::json(*text) : nlohmann::json(nullptr); };
  // The manifest's members that the check kept, as the manifest names them.
  nlohmann::json raw = {{"version", update.version}};
  if (update.notes) raw["notes"] = *update.notes;
  if (update.pub_date) raw["pub_date"] = *update.pub_date;
  return {{"rid", rid},
          {"currentVersion", update.current_version},
          {"version", update.version},
          {"date", optional(update.pub_date)},
          {"body", optional(update.notes)},
          {"rawJson", raw}};
}

namespace {

// Main thread. False when the updater has no such page command.
bool handle_updater_command(UpdaterService& service, std::string_view command, Invoke& invoke) {
  // Without a page API the command is reported as not handled rather than rejected.
  auto api = page_api_of(invoke.app);
  if (!api) return false;
  const Args args = args_of(invoke);

  if (command == "check") {
    if (auto refused = refuse_updater_options(args); !refused) {
      answer_now(invoke, refused);
      return true;
    }
    auto page = api->page_of(invoke);
    if (!page) {
      invoke.reject(page.error().message);
      return true;
    }
    // A weak pointer keeps the background check from holding the page API alive; if the API is
    // gone when the answer comes back, the call is rejected.
    std::weak_ptr<PageApi> weak = api;
    // The update is held on the main thread, once the check is in, for the page that asked.
    auto spawned = AsyncRuntime::global().spawn([&service, app = invoke.app, resolve = invoke.resolve,
                                                 reject = invoke.reject, weak, page = *page] {
      auto made = service.make_updater();
      // When making the updater fails, its error becomes the check's result, so the main-thread
      // step rejects it like a failed check.
      std::shared_ptr<UpdaterSession> session = made ? std::shared_ptr<UpdaterSession>(std::move(*made)) : nullptr;
      auto found = session ? session->check() : Result<std::optional<update::Update>>(std::unexpected(made.error()));
      app.run_on_main_thread([resolve, reject, weak, page, session, found = std::move(found)]() mutable {
        if (!found) return reject(found.error().message);
        // No newer update resolves to null and creates no resource.
        if (!*found) return resolve(nullptr);
        auto api = weak.lock();
        if (!api) return reject("the shell is shutting down");
        auto resource = std::make_shared<UpdateResource>(session, std::move(**found));
        // Tying the rid to the page limits the update to the page that asked.
        auto rid = api->resources.add(resource, page);
        if (!rid) return reject(rid.error().message);
        resolve(update_metadata(*rid, resource->update));
      });
    });
    // If the task could not be spawned, no answer will come from it, so the call is rejected here.
    if (!spawned) invoke.reject(spawned.error().message);
    return true;
  }

  if (command == "download" || command == "download_and_install") {
    if (auto refused = refuse_updater_options(args); !refused) {
      answer_now(invoke, refused);
      return true;
    }
    // The channel is checked before the resource is claimed, so a bad onEvent never leaves the
    // update marked busy.
    auto channel = PageChannel::from_args(invoke, *api, args, "onEvent");
    if (!channel) {
      invoke.reject(channel.error().message);
      return true;
    }
    auto resource = claim(*api, args);
    if (!resource) {
      invoke.reject(resource.error().message);
      return true;
    }
    auto progress = std::make_shared<Progress>(Progress{*channel});
    const bool install = command == "download_and_install";
    auto update = *resource;
    run_off_main(
        invoke,
        [update, progress, install]() -> Result<nlohmann::json> {
          auto on_chunk = [progress](std::size_t n, std::optional<std::uint64_t> total) { progress->chunk(n, total); };
          auto on_finished = [progress] { progress->finished(); };
          if (install) {
            auto done = update->session->download_and_install(update->update, on_chunk, on_finished);
            if (!done) return std::unexpected(done.error());
            return nullptr;
          }
          // Dropping the old package first means a failed download leaves none, and a later
          // install then asks for a new download.
          update->forget_package();
          auto package = update->session->download(update->update, on_chunk, on_finished);
          if (!package) return std::unexpected(package.error());
          update->keep(std::move(*package));
          return nullptr;
        },
        [update, progress] {
          progress->channel->end();
          update->busy = false;
        });
    return true;
  }

  if (command == "install") {
    auto resource = claim(*api, args);
    if (!resource) {
      invoke.reject(resource.error().message);
      return true;
    }
    auto update = *resource;
    auto package = update->package();
    // The claim already set busy, so it is cleared before rejecting; otherwise the update would
    // stay locked.
    if (!package) {
      update->busy = false;
      invoke.reject("the update has not been downloaded; download it first");
      return true;
    }
    run_off_main(
        invoke,
        [update, package]() -> Result<nlohmann::json> {
          auto done = update->session->install(update->update, *package);
          if (!done) return std::unexpected(done.error());
          // After a successful install the package is dropped; a failed install keeps it for
          // another attempt.
          update->forget_package();
          return nullptr;
        },
        [update] { update->busy = false; });
    return true;
  }
  return false;
}

}  // namespace

bool UpdaterPageService::handle_page_command(std::string_view command, Invoke& invoke) {
  return handle_updater_command(*this, command, invoke);
}

}  // namespace shell::page_api
