#include "shell/app/async_runtime.hpp"

#include <system_error>

#include "shell/base/thread_start.hpp"

namespace shell {

AsyncRuntime& AsyncRuntime::global() {
  // Never destroyed: tasks may still run while the process exits.
  // Two workers: a check and an install, or a page's download, never need more.
  static auto* runtime = new AsyncRuntime(2);
  return *runtime;
}

AsyncRuntime::AsyncRuntime(unsigned max_workers, ThreadStarter starter)
    : max_workers_(max_workers == 0 ? 1 : max_workers), starter_(std::move(starter)) {
  if (!starter_) starter_ = [](std::function<void()> body) { return start_named_thread("async-worker", std::move(body)); };
}

AsyncRuntime::~AsyncRuntime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& worker : workers_) worker.join();
}

Result<void> AsyncRuntime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    // Every queued task already has a free worker waiting for it: start one for this task.
    if (idle_ <= queue_.size() && workers_.size() < max_workers_) {
      try {
        workers_.push_back(starter_([this] { work(); }));
      } catch (const std::system_error& e) {
        // The workers that run will get to the task in turn; without any it would wait forever.
        if (workers_.empty()) return fail(std::string("cannot start a worker thread: ") + e.what());
      }
    }
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
  return {};
}

void AsyncRuntime::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++idle_;
    ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // the task's captures go before the next wait
    lock.lock();
  }
}

}  // namespace shell
