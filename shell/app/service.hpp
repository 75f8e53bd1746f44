// A shell service: initialised in registration order while the application is built.
#pragma once

#include <functional>
#include <string_view>

#include "shell/base/error.hpp"

namespace shell {

class App;
struct Invoke;

class Service {
 public:
  virtual ~Service() = default;
  // The name pages address it by ("plugin:<name>|<command>").
  virtual std::string_view name() const = 0;
  // Main thread, while the application is built; an error fails the build.
  virtual Result<void> init(App& app) = 0;
  // Main thread: a page's call of "plugin:<name>|<command>" that passed the access check.
  // False when the service has no such command; otherwise it answers through the invoke.
  virtual bool handle_page_command(std::string_view command, Invoke& invoke) {
    (void)command;
    (void)invoke;
    return false;
  }
  // Main thread, when the event loop has ended, before the process exits.
  virtual void on_exit() {}
};

// The program's own page commands (those outside every service). True when the handler
// took the command (and answers it through the invoke's resolve/reject).
using PageCommandHandler = std::function<bool(Invoke&)>;

}  // namespace shell
