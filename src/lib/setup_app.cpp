/*
 * Runs the set-up hook: makes the desktop token and user agent, opens the main webview window at
 * the site origin, creates the tray, starts the tray-poll and update-watch threads, and shows a
 * start-up notification. A step that returns an error stops set-up with that error. A bad site
 * origin, a thread that cannot start, or a missing notification service ends the process instead.
 * The window and the tray are both created before either thread starts.
 */
#include "src/lib/setup_app.hpp"

#include <glib.h>

#include <system_error>
#include <thread>

#include "qelm/settings.hpp"
#include "shell/base/fatal.hpp"
#include "shell/base/gobject_ptr.hpp"
#include "shell/notification/notification_service.hpp"
#include "shell/window/webview_window.hpp"
#include "src/lib/desktop_token.hpp"
#include "src/lib/start_minimized.hpp"
#include "src/lib/tray_poller.hpp"
#include "src/lib/tray_setup.hpp"
#include "src/lib/update_watcher.hpp"
#include "src/lib/window_rules.hpp"

namespace qelm {
namespace {

// Parses the origin with a trailing slash added and returns GLib's own text form of the parsed
// address. An address that does not parse ends the process.
std::string start_address() {
  std::string address = std::string(settings::SITE_ORIGIN) + "/";
  shell::GErrorPtr error;
  shell::GUniquePtr<GUri> uri(g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, error.out()));
  if (!uri) shell::fatal_exit("the site origin `" + address + "` is not a valid URL: " + error.message_or("invalid URL"));
  return shell::GUniquePtr<char>(g_uri_to_string(uri.get())).get();
}

// std::thread reports a failure to start as std::system_error, which ends the process here instead
// of reaching the caller.
template <typename F>
void start_detached(F body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    shell::fatal_exit(std::string("failed to spawn thread: ") + e.what());
  }
}

}  // namespace

shell::Result<void> setup_app(shell::App& app) {
  auto token = generate_desktop_token();
  if (!token) return std::unexpected(token.error());

  // This is read before the window is built, because a minimized start creates the window hidden.
  const bool minimized = is_start_minimized(app);
  const std::string user_agent = desktop_user_agent(*token);
  const std::string address = start_address();

  auto window = shell::WebviewWindowBuilder(app, std::string(MAIN_WINDOW_LABEL), address)
                    .title("QELM")
                    .inner_size(1200, 820)
                    .min_inner_size(380, 600)
                    .visible(!minimized)
                    .user_agent(user_agent)
                    .on_navigation(guard_navigation)
                    .on_new_window([](const shell::NavigationTarget& target) { return open_new_window(target); })
                    .build();
  if (!window) return std::unexpected(window.error());

  if (auto tray = create_tray(app); !tray) return std::unexpected(tray.error());

  // Each context holds its own App handle and its own token by value, since a detached thread
  // outlives this call.
  start_detached([context = TrayPollerContext{app, *token}] { poll_tray_state(context); });
  start_detached([context = UpdateWatcherContext{app}] { watch_for_updates(context); });

  // A missing notification service ends the process instead of failing set-up.
  auto* notifications = app.service<shell::NotificationService>();
  if (!notifications) shell::fatal_exit("the notification service is not registered");
  notifications->show({.title = "QELM is live 🎮",
                       .body = "Tray app running — you'll get pinged (with sound) when a match kicks off."});
  return {};
}

}  // namespace qelm
