// A shell service: initialised in registration order while the application is built.
#pragma once

#include <string_view>

#include "shell/base/error.hpp"

namespace shell {

class App;

class Service {
 public:
  virtual ~Service() = default;
  // The name pages address it by ("plugin:<name>|<command>").
  virtual std::string_view name() const = 0;
  // Main thread, while the application is built; an error fails the build.
  virtual Result<void> init(App& app) = 0;
  // Main thread, when the event loop has ended, before the process exits.
  virtual void on_exit() {}
};

}  // namespace shell
