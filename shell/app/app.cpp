#include "shell/app/app.hpp"

#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "shell/app/app_state.hpp"
#include "shell/base/this_process.hpp"
#include "shell/base/user_dirs.hpp"

namespace shell {
namespace {

// Starts the program again from its installed path (read at start: the running file may have
// been replaced by the update) with the arguments this process was given.
void start_again() {
  auto command = restart_command(this_process());
  if (command.empty()) return;
  std::vector<char*> argv;
  for (auto& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Not waited for; a failure to start still ends this process with 0.
  g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

void AppState::exit_extensions() {
  std::vector<AppExtension*> made;
  {
    std::lock_guard lock(extensions_mutex_);
    for (auto& [type, extension] : extensions_) made.push_back(extension.get());
  }
  for (auto* extension : made) extension->on_exit();
}

void finish_process(AppState& state, int code) {
  state.loop_ended = true;
  for (auto& service : state.services) service->on_exit();
  // The layers' widgets are touched on the main thread only; another thread gets here only
  // once the loop has ended, and the main thread then does this itself.
  if (std::this_thread::get_id() == state.main_thread) state.exit_extensions();
  if (state.restart_requested.load()) {
    start_again();
    code = 0;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // Background threads may be mid-request: end without running static destructors.
  ::_exit(code);
}

void App::exit(int code) const {
  state_->exit_code = code;
  auto quit = [state = state_] { state->quit_loop(); };
  if (!state_->loop_running.load() || !run_on_main_thread(quit)) finish_process(*state_, code);
}

void App::restart() const {
  state_->restart_requested = true;
  exit(RESTART_EXIT_CODE);
  // The main thread ends the process; this thread only waits for it.
  while (true) std::this_thread::sleep_for(std::chrono::hours(1));
}

const AppConfig& App::config() const { return state_->context.config; }
const PackageMetadata& App::package_info() const { return state_->context.package; }
const std::optional<RgbaImage>& App::default_window_icon() const { return state_->context.default_window_icon; }

Result<std::filesystem::path> App::app_config_dir() const {
  auto base = user_config_base_dir();
  if (!base) return fail("unable to determine the user's configuration directory");
  return *base / state_->context.config.identifier;
}

std::vector<Service*> App::services() const {
  std::vector<Service*> out;
  for (auto& s : state_->services) out.push_back(s.get());
  return out;
}

}  // namespace shell
