// The window rules: close hides, only web addresses load, and bringing the window back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app/app.hpp"
#include "shell/window/webview_window.hpp"
#include "shell/window/window_event.hpp"

namespace qelm {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

// Window-event listener (main thread): a close request only hides the window.
void hide_on_close(const shell::WebviewWindow& window, shell::WindowEvent& event);

// Navigation handler (main thread): http and https load; anything else goes to "xdg-open".
bool guard_navigation(const shell::NavigationTarget& target);

// Any thread.
std::optional<shell::WebviewWindow> get_main_window(const shell::App& app);
// Any thread; off the main thread it only queues the requests.
void show_main_window(const shell::App& app);

// The single-instance service's callback (its bus thread).
void on_second_instance(const shell::App& app, std::vector<std::string> argv, std::string cwd);

}  // namespace qelm
