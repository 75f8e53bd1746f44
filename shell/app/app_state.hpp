// The application's shared state behind every App handle. Internal to the shell.
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/app/builder.hpp"
#include "shell/app/context.hpp"
#include "shell/app/service.hpp"
#include "shell/base/gobject_ptr.hpp"
#include "shell/bridge/invoke.hpp"
#include "shell/tray/tray_registry.hpp"
#include "shell/window/webview_window.hpp"

namespace shell {

// One window and its web view. The pointers are touched on the main thread only.
struct WindowEntry {
  std::string label;
  GtkWidget* window = nullptr;  // toplevel; GTK owns it, we hold an extra reference
  WebKitWebView* webview = nullptr;
  NavigationHandler navigation;
  NewWindowHandler new_window;
  std::weak_ptr<AppState> app;
  std::vector<gulong> handlers;

  ~WindowEntry();
};

struct AppState {
  AppContext context;
  std::vector<std::unique_ptr<Service>> services;
  PageCommandHandler page_command_handler;
  SetupHook setup;
  std::vector<WindowEventListener> window_listeners;

  std::thread::id main_thread;
  std::string invoke_key;  // per run; pages must present it with every invoke
  GObjectPtr<WebKitWebContext> web_context;

  std::mutex registry_mutex;
  std::map<std::string, std::shared_ptr<WindowEntry>, std::less<>> windows;

  TrayRegistry trays;

  std::atomic<bool> loop_running{false};
  std::atomic<bool> loop_ended{false};
  std::atomic<int> exit_code{0};
  std::atomic<bool> restart_requested{false};
};

// Runs the exit steps of the shell (services' on_exit) and ends the process with `code`;
// when a restart was requested, starts the program again first and ends with 0.
[[noreturn]] void finish_process(AppState& state, int code);

// Creates the web context of the application (main thread, before the first web view).
void create_web_context(AppState& state);

}  // namespace shell
