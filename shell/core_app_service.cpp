/*
 * Answers the "app" commands from the App carried in each Invoke, resolving each with a plain JSON
 * value. An unknown command returns false, which the bridge turns into a command-not-found
 * rejection.
 */
#include "shell/core_app_service.hpp"

#include <cstdlib>

#include "shell/app.hpp"
#include "shell/invoke.hpp"

namespace shell {
namespace {

// How the program was packaged, as far as the running process can tell.
std::string bundle_type() {
  // Only a set, non-empty APPIMAGE counts; an empty value gives "unknown".
  if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage) return "appimage";
  return "unknown";
}

}  // namespace

Result<void> CoreAppService::init(App&) { return {}; }

bool CoreAppService::handle_page_command(std::string_view command, Invoke& invoke) {
  const App& app = invoke.app;
  if (command == "version") invoke.resolve(app.package_info().version.to_string());
  else if (command == "name") invoke.resolve(app.package_info().name);
  else if (command == "identifier") invoke.resolve(app.config().identifier);
  else if (command == "shell_version") invoke.resolve(std::string(SHELL_VERSION));
  else if (command == "bundle_type") invoke.resolve(bundle_type());
  else if (command == "supports_multiple_windows") invoke.resolve(true);
  else return false;
  return true;
}

}  // namespace shell
