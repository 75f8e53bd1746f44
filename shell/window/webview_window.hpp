// Web-view windows: a GtkWindow holding one WebKitWebView under the same label.
// Handles are usable from any thread; operations off the main thread are posted to it
// and their errors are not reported back.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app/app.hpp"
#include "shell/base/error.hpp"
#include "shell/window/navigation_target.hpp"
#include "shell/window/window_event.hpp"

namespace shell {

struct WindowEntry;

// Main thread. False cancels the navigation.
using NavigationHandler = std::function<bool(const NavigationTarget&)>;
// Main thread, for a new window that a user's action asks for (a link's target=_blank,
// window.open): true loads the address in this window instead; false opens nothing. The
// shell opens no second window, and without a user's action it asks nobody.
using NewWindowHandler = std::function<bool(const NavigationTarget&)>;

class WebviewWindow {
 public:
  explicit WebviewWindow(App app, std::shared_ptr<WindowEntry> entry) : app_(std::move(app)), entry_(std::move(entry)) {}

  const std::string& label() const;
  // Labels of the web views the window holds (one: its own).
  std::vector<std::string> webview_labels() const;

  Result<void> show() const;
  Result<void> hide() const;
  Result<void> unminimize() const;
  Result<void> set_focus() const;
  Result<void> eval(std::string script) const;

  // Main thread only: state queries.
  bool is_visible() const;
  std::string title() const;
  std::string url() const;

  const App& app() const { return app_; }
  const std::shared_ptr<WindowEntry>& entry() const { return entry_; }

 private:
  Result<void> on_main(std::function<void(WindowEntry&)> op) const;
  App app_;
  std::shared_ptr<WindowEntry> entry_;
};

// Main thread, for every event of every window.
using WindowEventListener = std::function<void(const WebviewWindow&, WindowEvent&)>;

// Any thread: lookup in the application's registry of web views, by label.
std::optional<WebviewWindow> get_webview_window(const App& app, std::string_view label);

class WebviewWindowBuilder {
 public:
  WebviewWindowBuilder(App app, std::string label, std::string external_url);
  WebviewWindowBuilder& title(std::string title);
  WebviewWindowBuilder& inner_size(int width, int height);
  WebviewWindowBuilder& min_inner_size(int width, int height);
  WebviewWindowBuilder& visible(bool visible);
  WebviewWindowBuilder& user_agent(std::string user_agent);
  WebviewWindowBuilder& on_navigation(NavigationHandler handler);
  WebviewWindowBuilder& on_new_window(NewWindowHandler handler);
  // Main thread: creates the window and its web view at once.
  Result<WebviewWindow> build();

 private:
  App app_;
  std::string label_;
  std::string url_;
  std::string title_;
  int width_ = 800, height_ = 600;
  std::optional<std::pair<int, int>> min_size_;
  bool visible_ = true;
  std::optional<std::string> user_agent_;
  NavigationHandler navigation_;
  NewWindowHandler new_window_;
};

}  // namespace shell
