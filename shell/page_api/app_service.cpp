#include "shell/page_api/app_service.hpp"

#include <cstdlib>

#include "shell/app/app.hpp"

namespace shell::page_api {
namespace {

// How the program was packaged, as far as the running process can tell.
std::string bundle_type() {
  if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage) return "appimage";
  return "unknown";
}

}  // namespace

AppService::AppService(std::shared_ptr<PageApi> api) : AreaService(std::move(api)) {
  commands_ = {
      {"version", [](Invoke& i) -> Result<nlohmann::json> { return i.app.package_info().version.to_string(); }},
      {"name", [](Invoke& i) -> Result<nlohmann::json> { return i.app.package_info().name; }},
      {"identifier", [](Invoke& i) -> Result<nlohmann::json> { return i.app.config().identifier; }},
      {"shell_version", [](Invoke&) -> Result<nlohmann::json> { return std::string(SHELL_VERSION); }},
      {"bundle_type", [](Invoke&) -> Result<nlohmann::json> { return bundle_type(); }},
      {"supports_multiple_windows", [](Invoke&) -> Result<nlohmann::json> { return true; }},
      {"register_listener",
       [this](Invoke& i) -> Result<nlohmann::json> {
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
         auto channel = args.integer("channelId");
         if (!channel) return std::unexpected(channel.error());
         auto page = api_->page_of(i);
         if (!page) return std::unexpected(page.error());
         if (*channel < 0 || !api_->app_listeners.remove_by_callback(*event, std::uint64_t(*channel), *page))
           return fail("no listener for the event `" + *event + "` with the channel " + std::to_string(*channel));
         return nullptr;
       }},
  };
}

}  // namespace shell::page_api
