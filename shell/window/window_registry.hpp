// The application's windows: each GtkWindow with its web view under one label, the web
// context they share and the window-event listeners. Internal to the shell's window layer and
// the layers above it.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/app/app_state.hpp"
#include "shell/base/gobject_ptr.hpp"
#include "shell/window/webview_window.hpp"

namespace shell {

struct WindowRegistry;

// One window and its web view. The widgets are touched on the main thread only.
struct WindowEntry {
  std::string label;
  GObjectPtr<GtkWidget> window;  // toplevel; GTK owns it, the entry holds an extra reference
  GObjectPtr<WebKitWebView> webview;
  NavigationHandler navigation;
  NewWindowHandler new_window;
  std::weak_ptr<AppState> app;
  WindowRegistry* registry = nullptr;  // the registry of `app`, which lives as long as it

  WindowEntry() = default;
  WindowEntry(const WindowEntry&) = delete;
  WindowEntry& operator=(const WindowEntry&) = delete;
  // Disconnects every handler connected through connect(), then lets the widgets go.
  ~WindowEntry();

  // Main thread: connects `callback` to `signal` of `instance` with this entry as its data,
  // until the entry dies: a web view or window that outlives its entry (others may hold
  // them) never calls into a freed one. `instance` must live at least as long as the entry,
  // as its window and web view do.
  void connect(gpointer instance, const char* signal, GCallback callback);

 private:
  std::vector<std::pair<gpointer, gulong>> handlers_;
};

struct WindowRegistry : AppExtension {
  // Any thread; none when there is no such window.
  std::shared_ptr<WindowEntry> find(std::string_view label) const;
  std::shared_ptr<WindowEntry> find_by_webview(const WebKitWebView* webview) const;
  std::shared_ptr<WindowEntry> first() const;  // by label order
  // Any thread: the labels of the windows, in order.
  std::vector<std::string> labels() const;
  // Main thread: `entry` joins under its label, which no window has yet.
  void add(std::shared_ptr<WindowEntry> entry);
  void remove(std::string_view label);

  // Main thread, like the rest below.
  std::vector<WindowEventListener> listeners;
  GObjectPtr<WebKitWebContext> web_context;  // made with the first window

 private:
  mutable std::mutex mutex_;  // over `windows_`, which any thread may look up
  std::map<std::string, std::shared_ptr<WindowEntry>, std::less<>> windows_;
};

// Any thread.
WindowRegistry& window_registry(const App& app);

}  // namespace shell
