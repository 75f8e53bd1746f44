// The window rules: close hides, only web addresses load, and bringing the window back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/origin_pattern.hpp"
#include "shell/app/app.hpp"
#include "shell/base/error.hpp"
#include "shell/window/webview_window.hpp"
#include "shell/window/window_event.hpp"

namespace qelm {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

// Window-event listener (main thread): a close request only hides the window.
void hide_on_close(const shell::WebviewWindow& window, shell::WindowEvent& event);

// Navigation handler (main thread): http and https load; anything else goes to "xdg-open".
bool guard_navigation(const shell::NavigationTarget& target);

// The service's own pages: those at the site origin, and https pages on the service's
// domain and on its subdomains. Any thread.
class ServicePages {
 public:
  static shell::Result<ServicePages> make(std::string_view site_origin, std::string_view service_domain);
  bool contains(std::string_view address) const;

 private:
  ServicePages() = default;
  std::vector<shell::acl::OriginPattern> patterns_;
};

// New-window handler (main thread), for the new windows a user's click asks for: the
// service's own pages load in the window itself (true); any other address goes to
// "xdg-open", as a browser would open it in a new tab (false).
bool open_new_window(const ServicePages& service, const shell::NavigationTarget& target);
// The same for this build's service.
bool open_new_window(const shell::NavigationTarget& target);

// Any thread.
std::optional<shell::WebviewWindow> get_main_window(const shell::App& app);
// Any thread; off the main thread it only queues the requests.
void show_main_window(const shell::App& app);

// The single-instance service's callback (its bus thread).
void on_second_instance(const shell::App& app, std::vector<std::string> argv, std::string cwd);

}  // namespace qelm
