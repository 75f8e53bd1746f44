// The "app" area: what pages may ask about the application itself, and app-level event
// listeners (main thread).
//
// | command                   | arguments                   | answer                      |
// |---------------------------|-----------------------------|-----------------------------|
// | version, name, identifier |                             | text                        |
// | shell_version             |                             | the shell's own version     |
// | bundle_type               |                             | "deb", "rpm", "appimage" or |
// |                           |                             | "unknown": what the updater |
// |                           |                             | installs by (off the main   |
// |                           |                             | thread)                     |
// | supports_multiple_windows |                             | true                        |
// | register_listener         | { event, handler: Channel } | null                        |
// | remove_listener           | { event, channelId }        | null; error when none       |
// Linux raises no app-level events (see platform_support.hpp); listeners are recorded, tied
// to the page that made them, and dropped when that page goes.
#pragma once

#include "shell/page_api/area_service.hpp"

namespace shell {

inline constexpr std::string_view SHELL_VERSION = "0.1.0";

}  // namespace shell

namespace shell::page_api {

class AppService : public AreaService {
 public:
  explicit AppService(std::shared_ptr<PageApi> api);
  std::string_view name() const override { return "app"; }
  bool handle_page_command(std::string_view command, Invoke& invoke) override;
};

}  // namespace shell::page_api
