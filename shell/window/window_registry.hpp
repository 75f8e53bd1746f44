// The application's windows: each GtkWindow with its web view under one label, the web
// context they share and the window-event listeners. Internal to the shell's window layer and
// the layers above it.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shell/app/app_state.hpp"
#include "shell/base/gobject_ptr.hpp"
#include "shell/window/webview_window.hpp"

namespace shell {

// One window and its web view. The widgets are touched on the main thread only.
struct WindowEntry {
  std::string label;
  GObjectPtr<GtkWidget> window;  // toplevel; GTK owns it, the entry holds an extra reference
  GObjectPtr<WebKitWebView> webview;
  NavigationHandler navigation;
  NewWindowHandler new_window;
  std::weak_ptr<AppState> app;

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
  std::mutex mutex;  // over `windows`, which any thread may look up
  std::map<std::string, std::shared_ptr<WindowEntry>, std::less<>> windows;
  // Main thread, like the rest below.
  std::vector<WindowEventListener> listeners;
  GObjectPtr<WebKitWebContext> web_context;  // made with the first window
};

// Any thread.
WindowRegistry& window_registry(const App& app);

}  // namespace shell
