/*
 * Plugs SingleInstance into the service list: init either hands this launch over and ends the
 * process, or keeps the primary object until on_exit.
 */
#include "shell/single_instance/single_instance_service.hpp"

#include <unistd.h>

#include <cstdio>

#include "shell/single_instance/launch_info.hpp"
#include "shell/single_instance/single_instance.hpp"

namespace shell {

SingleInstanceService::SingleInstanceService(Callback callback) : callback_(std::move(callback)) {}
SingleInstanceService::~SingleInstanceService() = default;

Result<void> SingleInstanceService::init(App& app) {
  // The bus-thread callback captures copies of App and of the callback, so it never refers to this
  // service object.
  auto [outcome, instance] = SingleInstance::start(
      app.config().identifier,
      [app, callback = callback_](std::vector<std::string> argv, std::string cwd) {
        if (callback) callback(app, std::move(argv), std::move(cwd));
      },
      current_process_argv(), current_process_cwd());
  if (outcome == SingleInstance::Outcome::HandedOver) {
    // _exit skips atexit handlers and stdio flushing, so buffered output is flushed explicitly
    // first.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
  }
  instance_ = std::move(instance);  // none when there was no usable bus
  return {};
}

void SingleInstanceService::on_exit() { instance_.reset(); }

}  // namespace shell
