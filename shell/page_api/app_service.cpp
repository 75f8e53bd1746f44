/*
 * Fills the area's command table with answers read straight from the app's configuration and
 * package info, plus listener bookkeeping in the shared PageApi. bundle_type is not in the table;
 * an override handles it, because its answer comes from the async runtime rather than at once.
 */
#include "shell/page_api/app_service.hpp"

#include "shell/app/app.hpp"
#include "shell/update/package_kind.hpp"

namespace shell::page_api {

AppService::AppService(std::shared_ptr<PageApi> api) : AreaService(std::move(api)) {
  commands_ = {
      {"version", [](Invoke& i) -> Result<nlohmann::json> { return i.app.package_info().version.to_string(); }},
      {"name", [](Invoke& i) -> Result<nlohmann::json> { return i.app.package_info().name; }},
      {"identifier", [](Invoke& i) -> Result<nlohmann::json> { return i.app.config().identifier; }},
      {"shell_version", [](Invoke&) -> Result<nlohmann::json> { return std::string(SHELL_VERSION); }},
      {"supports_multiple_windows", [](Invoke&) -> Result<nlohmann::json> { return true; }},
      {"register_listener",
       [this](Invoke& i) -> Result<nlohmann::json> {
         // Listeners are keyed by event name, aimed at the app and tied to the calling page. Each
         // step's error is passed through as the call's rejection.
         auto args = args_of(i);
         auto event = args.string("event");
         if (!event) return std::unexpected(event.error());
         auto channel = args.channel("handler");
         if (!channel) return std::unexpected(channel.error());
         auto page = api_->page_of(i);
         if (!page) return std::unexpected(page.error());
         auto added = api_->app_listeners.add(*event, EventTarget{EventTarget::Kind::App, {}}, *page, *channel);
         if (!added) return std::unexpected(added.error());
         return nullptr;
       }},
      {"remove_listener",
       [this](Invoke& i) -> Result<nlohmann::json> {
         auto args = args_of(i);
         auto event = args.string("event");
         if (!event) return std::unexpected(event.error());
         // The channel id arrives as a plain integer here, not as the channel text that
         // register_listener takes.
         auto channel = args.integer("channelId");
         if (!channel) return std::unexpected(channel.error());
         auto page = api_->page_of(i);
         if (!page) return std::unexpected(page.error());
         // A negative id is refused before the cast to unsigned; it gets the same error as an
         // unknown listener.
         if (*channel < 0 || !api_->app_listeners.remove_by_callback(*event, std::uint64_t(*channel), *page))
           return fail("no listener for the event `" + *event + "` with the channel " + std::to_string(*channel));
         return nullptr;
       }},
  };
}

// The kind the updater installs by, from the same detection (done once per process); the
// first answer may ask the package tools, so it runs off the main thread.
bool AppService::handle_page_command(std::string_view command, Invoke& invoke) {
  if (command != "bundle_type") return AreaService::handle_page_command(command, invoke);
  // Only the package name is copied into the work, which runs on another thread. The method
  // returns true at once, and the page hears the answer later.
  run_off_main(invoke, [package_name = std::string(invoke.app.package_info().package_name)]() -> Result<nlohmann::json> {
    return std::string(update::package_kind_text(update::this_installation(package_name).kind));
  });
  return true;
}

}  // namespace shell::page_api
