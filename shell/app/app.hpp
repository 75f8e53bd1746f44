// The handle to the running application: cheap to copy, usable from any thread.
// Everything that touches GTK runs on the main thread (the event loop's thread).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app/context.hpp"
#include "shell/base/error.hpp"

namespace shell {

class Service;
struct AppState;

// The exit code with which the event loop ends when the program is to be restarted.
inline constexpr int RESTART_EXIT_CODE = 2147483647;

class App {
 public:
  explicit App(std::shared_ptr<AppState> state) : state_(std::move(state)) {}

  // Any thread. On the main thread `job` runs at once; otherwise it is queued to the
  // event loop. False when it could not be queued (the loop has ended); `job` is then dropped.
  bool run_on_main_thread(std::function<void()> job) const;
  bool on_main_thread() const;

  // Any thread. Ends the event loop; the process exits with `code`.
  void exit(int code) const;
  // Any thread. Ends the loop, starts the program again with the same arguments, exits 0.
  [[noreturn]] void restart() const;

  // Read-only context data.
  const AppConfig& config() const;
  const PackageMetadata& package_info() const;
  const std::optional<RgbaImage>& default_window_icon() const;

  // The user's configuration base directory joined with the application identifier.
  Result<std::filesystem::path> app_config_dir() const;

  // A registered service of type T, or nullptr.
  template <typename T>
  T* service() const {
    for (Service* s : services())
      if (auto* found = dynamic_cast<T*>(s)) return found;
    return nullptr;
  }
  std::vector<Service*> services() const;

  const std::shared_ptr<AppState>& state() const { return state_; }

 private:
  std::shared_ptr<AppState> state_;
};

// Main thread, once, from inside the event loop at its first ready report.
using SetupHook = std::function<Result<void>(App&)>;

}  // namespace shell
