/*
 * Sets the rules for the main window. A close request only hides the window. Only http and https
 * navigations load in it; any other address goes to "xdg-open". A new window loads in place only
 * when its address is one of the service's own pages, and `ServicePages` decides that by matching
 * the address against three origin patterns. The main window can also be found and brought back to
 * the front, including when a second instance starts. The `ServicePages` for this build is made
 * once, on first use, from the settings, and the process ends if it cannot be made.
 */
#include "src/lib/window_rules.hpp"

#include <glib.h>

#include "context/access/service_origins.hpp"
#include "qelm/settings.hpp"
#include "shell/base/fatal.hpp"

namespace qelm {
namespace {

// The address is the opener's only argument and no shell sees it. Without a pid to watch,
// GLib double-forks, so the finished opener never lingers as a zombie.
void open_with_desktop(std::string address) {
  // `address` is taken by value, so its buffer lives through the spawn call and can be passed as
  // the `char*` that GLib's argv wants; the list must end with nullptr.
  char* argv[] = {const_cast<char*>("xdg-open"), address.data(), nullptr};
  g_spawn_async(nullptr, argv, nullptr,
                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_CHILD_INHERITS_STDIN), nullptr, nullptr,
                nullptr, nullptr);
}

const ServicePages& this_service() {
  // This function-local static is built on the first call, and C++ makes that first build happen
  // once even when several threads call at the same moment. If the patterns cannot be made, the
  // process ends here instead of running without a service list.
  static const ServicePages pages = [] {
    auto made = ServicePages::make(settings::SITE_ORIGIN, settings::SERVICE_DOMAIN);
    if (!made) shell::fatal_exit("the service's pages cannot be told: " + made.error().message);
    return std::move(*made);
  }();
  return pages;
}

}  // namespace

// Builds the patterns in a fixed order: site origin, domain, subdomains. The first text that does
// not parse returns its error, so a caller never gets a `ServicePages` with only some of its
// patterns.
shell::Result<ServicePages> ServicePages::make(std::string_view site_origin, std::string_view service_domain) {
  ServicePages pages;
  const ServiceOrigins origins = service_origins(site_origin, service_domain);
  for (std::string_view text : {std::string_view(origins.site), std::string_view(origins.domain),
                                std::string_view(origins.subdomains)}) {
    auto pattern = shell::acl::OriginPattern::make(text);
    if (!pattern) return std::unexpected(pattern.error());
    pages.patterns_.push_back(std::move(*pattern));
  }
  return pages;
}

// An address that does not parse as a URL is never the service's page, so `open_new_window` hands
// it to "xdg-open" instead of loading it.
bool ServicePages::contains(std::string_view address) const {
  auto url = shell::url::parse(address);
  if (!url) return false;
  for (const auto& pattern : patterns_)
    if (pattern.matches(*url)) return true;
  return false;
}

void hide_on_close(const shell::WebviewWindow& window, shell::WindowEvent& event) {
  // Every event other than a close request passes through untouched.
  if (event.kind() != shell::WindowEventKind::CloseRequested) return;
  (void)window.hide();
  // Keeping the window alive is what lets `show_main_window` bring it back later. Without this
  // line the close would go ahead after the hide.
  event.prevent_close();
}

bool guard_navigation(const shell::NavigationTarget& target) {
  // This is an exact string comparison on the scheme. For example, "mailto:x@y" has scheme
  // "mailto", so it returns false and the address goes to the desktop's opener.
  if (target.scheme == "http" || target.scheme == "https") return true;
  open_with_desktop(target.href);
  return false;
}

bool open_new_window(const ServicePages& service, const shell::NavigationTarget& target) {
  // For example, a click on a link to the site origin stays in this window (true), while a link to
  // an unrelated https host opens outside it (false).
  if (service.contains(target.href)) return true;
  open_with_desktop(target.href);
  return false;
}

bool open_new_window(const shell::NavigationTarget& target) { return open_new_window(this_service(), target); }

// Gives back nothing when no window has the main label, and also when that window holds any
// webview whose label differs from its own. Only a window that carries just its own webview counts
// as the main window.
std::optional<shell::WebviewWindow> get_main_window(const shell::App& app) {
  auto window = shell::get_webview_window(app, MAIN_WINDOW_LABEL);
  if (!window) return std::nullopt;
  for (const auto& label : window->webview_labels())
    if (label != window->label()) return std::nullopt;
  return window;
}

// The calls run in this order: show, then unminimize, then focus. Each result is dropped, so one
// failed step does not stop the others.
void show_main_window(const shell::App& app) {
  auto window = get_main_window(app);
  if (!window) return;
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
}

// The second instance's arguments and working directory are not used; its only effect is to bring
// this instance's window forward.
void on_second_instance(const shell::App& app, std::vector<std::string>, std::string) { show_main_window(app); }

}  // namespace qelm
