#include "src/lib/window_rules.hpp"

#include <glib.h>

namespace qelm {

void hide_on_close(const shell::WebviewWindow& window, shell::WindowEvent& event) {
  if (event.kind() != shell::WindowEventKind::CloseRequested) return;
  (void)window.hide();
  event.prevent_close();
}

bool guard_navigation(const shell::NavigationTarget& target) {
  if (target.scheme == "http" || target.scheme == "https") return true;
  // The address is the opener's only argument and no shell sees it. Without a pid to
  // watch, GLib double-forks, so the finished opener never lingers as a zombie.
  std::string address = target.href;
  char* argv[] = {const_cast<char*>("xdg-open"), address.data(), nullptr};
  g_spawn_async(nullptr, argv, nullptr,
                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_CHILD_INHERITS_STDIN), nullptr, nullptr,
                nullptr, nullptr);
  return false;
}

std::optional<shell::WebviewWindow> get_main_window(const shell::App& app) {
  auto window = shell::get_webview_window(app, MAIN_WINDOW_LABEL);
  if (!window) return std::nullopt;
  for (const auto& label : window->webview_labels())
    if (label != window->label()) return std::nullopt;
  return window;
}

void show_main_window(const shell::App& app) {
  auto window = get_main_window(app);
  if (!window) return;
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
}

void on_second_instance(const shell::App& app, std::vector<std::string>, std::string) { show_main_window(app); }

}  // namespace qelm
