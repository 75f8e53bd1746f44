// Assembles the application: services in registration order (after the shell's own page
// areas), the page command handler, the set-up hook and window-event listeners; and runs its
// event loop. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "shell/app/app.hpp"
#include "shell/app/context.hpp"
#include "shell/app/service.hpp"
#include "shell/base/error.hpp"
#include "shell/bridge/invoke.hpp"
#include "shell/window/webview_window.hpp"

namespace shell {

class Builder {
 public:
  Builder();  // makes the per-run invoke key
  Builder& service(std::unique_ptr<Service> service);
  Builder& page_command_handler(PageCommandHandler handler);
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventListener listener);

  // Main thread: initialises GTK ahead of the build, which then reports its outcome. Needs
  // nothing from the context, so it may run while the context is being made.
  void open_display();
  // Sets up GTK (unless open_display did), then initialises each service in order; the first
  // error fails the build.
  Result<App> build(AppContext context);

 private:
  std::shared_ptr<AppState> state_;
  std::vector<std::unique_ptr<Service>> services_;
  std::optional<bool> display_opened_;
};

// Runs the event loop on the calling (main) thread until an exit request; never returns.
// SIGTERM, SIGINT and SIGHUP are exit requests with status 0 once the loop runs.
[[noreturn]] void run_event_loop(App app);

}  // namespace shell
