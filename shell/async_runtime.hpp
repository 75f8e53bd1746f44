// The shell's async runtime: a small pool of worker threads. Tasks are plain callables;
// `spawn` starts one without waiting, `block_on` runs one to completion from a plain thread.
// Any thread may call both; tasks run on the pool's threads.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {

class AsyncRuntime {
 public:
  // The process-wide runtime, started on first use.
  static AsyncRuntime& global();

  explicit AsyncRuntime(unsigned workers);
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;
  ~AsyncRuntime();

  void spawn(std::function<void()> task);

  template <typename F>
  auto block_on(F&& task) -> decltype(task()) {
    using R = decltype(task());
    std::packaged_task<R()> packaged(std::forward<F>(task));
    auto result = packaged.get_future();
    spawn([&packaged] { packaged(); });
    return result.get();
  }

 private:
  void work();
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace shell
