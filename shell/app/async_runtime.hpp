// The shell's async runtime: a small pool of worker threads, started as tasks need them.
// Tasks are plain callables; `spawn` starts one without waiting, `block_on` runs one to
// completion from a plain thread. Any thread may call both; tasks run on the pool's threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/base/error.hpp"

namespace shell {

class AsyncRuntime {
 public:
  // Starts a worker running `body`; throws std::system_error when the system cannot.
  using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

  // The process-wide runtime. Making it starts no thread.
  static AsyncRuntime& global();

  explicit AsyncRuntime(unsigned max_workers, ThreadStarter starter = {});
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;
  ~AsyncRuntime();  // runs the queued tasks, then joins the workers

  // Queues `task`, starting a worker for it when none is free. Fails, and drops `task` unrun,
  // when no worker runs and none can be started; a task queued behind a busy worker waits.
  [[nodiscard]] Result<void> spawn(std::function<void()> task);

  // The task's result, or the error of a spawn that failed (the task then never ran).
  template <typename F>
  auto block_on(F&& task) -> Result<decltype(task())> {
    using R = decltype(task());
    std::packaged_task<R()> packaged(std::forward<F>(task));
    auto result = packaged.get_future();
    if (auto spawned = spawn([&packaged] { packaged(); }); !spawned) return std::unexpected(spawned.error());
    if constexpr (std::is_void_v<R>) {
      result.get();
      return {};
    } else {
      return result.get();
    }
  }

 private:
  void work();
  const unsigned max_workers_;
  ThreadStarter starter_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  unsigned idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace shell
