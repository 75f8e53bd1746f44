/*
 * Wraps one Autostart entry, created in init from the package name and the current program path.
 * Before init, each query fails with a message and leaves the file system alone.
 */
#include "shell/autostart/autostart_service.hpp"

#include "shell/app/app.hpp"
#include "shell/autostart/autostart.hpp"

namespace shell {

AutostartService::AutostartService() = default;
AutostartService::~AutostartService() = default;

Result<void> AutostartService::init(App& app) {
  // No arguments follow the program, so the login start runs it bare.
  entry_ = std::make_unique<Autostart>(app.package_info().name, Autostart::current_exec_path(), std::vector<std::string>{});
  return {};
}

Result<bool> AutostartService::is_enabled() const {
  if (!entry_) return fail("start on login is not set up");
  return entry_->is_enabled();
}

Result<void> AutostartService::enable() const {
  if (!entry_) return fail("start on login is not set up");
  return entry_->enable();
}

Result<void> AutostartService::disable() const {
  if (!entry_) return fail("start on login is not set up");
  return entry_->disable();
}

}  // namespace shell
