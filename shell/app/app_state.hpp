// The application's shared state behind every App handle. Internal to the shell. It holds
// no widgets: each layer above keeps what it needs per application (its windows, its trays,
// its web context) in an extension of its own.
#pragma once

#include <atomic>
#include <concepts>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "shell/app/app.hpp"
#include "shell/app/context.hpp"
#include "shell/app/service.hpp"

namespace shell {

// What a layer keeps per application: one object of each type, made at first use and kept
// as long as the application.
class AppExtension {
 public:
  virtual ~AppExtension() = default;
  // Main thread, when the process ends there, after the services' on_exit. The process
  // ends without destructors, so whatever must not outlive it goes here.
  virtual void on_exit() {}
};

struct AppState {
  AppContext context;
  std::vector<std::unique_ptr<Service>> services;
  PageCommandHandler page_command_handler;
  SetupHook setup;

  std::thread::id main_thread;
  std::string invoke_key;  // per run; pages must present it with every invoke

  std::atomic<bool> loop_running{false};
  std::atomic<bool> loop_ended{false};
  std::atomic<int> exit_code{0};
  std::atomic<bool> restart_requested{false};
  // Main thread: ends the running event loop; set by whoever runs it.
  std::function<void()> quit_loop;

  // Any thread: the extension of type T, made at first use.
  template <std::derived_from<AppExtension> T>
  T& extension() {
    std::lock_guard lock(extensions_mutex_);
    for (auto& [type, made] : extensions_)
      if (type == typeid(T)) return static_cast<T&>(*made);
    return static_cast<T&>(*extensions_.emplace_back(typeid(T), std::make_unique<T>()).second);
  }
  // Main thread: every extension's on_exit, in the order they were made.
  void exit_extensions();

 private:
  std::mutex extensions_mutex_;
  std::vector<std::pair<std::type_index, std::unique_ptr<AppExtension>>> extensions_;
};

// Runs the exit steps of the shell (services' on_exit) and ends the process with `code`;
// when a restart was requested, starts the program again first and ends with 0.
[[noreturn]] void finish_process(AppState& state, int code);

}  // namespace shell
