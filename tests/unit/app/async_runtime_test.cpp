// The async runtime when the system will not start its threads.
#include "shell/app/async_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <system_error>

namespace {

// Starts real threads while `refuse` is false; throws as std::thread does otherwise.
struct Starter {
  // Read on each start attempt, so a test can refuse or allow starts between calls.
  std::atomic<bool> refuse{false};
  // Counts only the threads actually started, not refused attempts.
  std::atomic<int> started{0};
  shell::AsyncRuntime::ThreadStarter get() {
    // The function captures this, so each test declares the Starter before the runtime, which is
    // then destroyed first.
    return [this](std::function<void()> body) {
      if (refuse) throw std::system_error(EAGAIN, std::generic_category(), "Resource temporarily unavailable");
      ++started;
      return std::thread(std::move(body));
    };
  }
};

// With every start refused, spawn and block_on both fail with the system error's text. Once starts
// are allowed, the next block_on starts a worker, so a failed start is not remembered.
TEST(AsyncRuntime, NoWorkerNoTaskAndTheNextSpawnTriesAgain) {
  Starter starter;
  starter.refuse = true;
  shell::AsyncRuntime runtime(2, starter.get());
  std::atomic<int> ran{0};
  auto spawned = runtime.spawn([&] { ++ran; });
  ASSERT_FALSE(spawned);
  EXPECT_NE(spawned.error().message.find("Resource temporarily unavailable"), std::string::npos);
  auto blocked = runtime.block_on([] { return 7; });
  ASSERT_FALSE(blocked);

  starter.refuse = false;
  auto value = runtime.block_on([] { return 7; });
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 7);
  EXPECT_EQ(ran, 0);  // a refused task is dropped, never run later
}

// The first task holds one worker busy. With further starts refused, the second spawn still
// succeeds and its task waits until the first one returns, so exactly one thread is ever started.
TEST(AsyncRuntime, ATaskQueuesBehindABusyWorkerWhenNoSecondCanStart) {
  Starter starter;
  shell::AsyncRuntime runtime(2, starter.get());
  std::promise<void> release;
  auto released = release.get_future().share();
  ASSERT_TRUE(runtime.spawn([released] { released.wait(); }));
  starter.refuse = true;
  std::promise<void> second;
  ASSERT_TRUE(runtime.spawn([&] { second.set_value(); }));
  auto done = second.get_future();
  EXPECT_EQ(done.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  release.set_value();
  EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(starter.started, 1);
}

// Constructing the runtime starts no thread. Four tasks that all block need more workers than the
// limit of two allows, and starts stop at two.
TEST(AsyncRuntime, WorkersStartOnDemandUpToTheLimit) {
  Starter starter;
  shell::AsyncRuntime runtime(2, starter.get());
  EXPECT_EQ(starter.started, 0);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(runtime.block_on([] { return true; }));
  EXPECT_GE(starter.started, 1);
  std::promise<void> release;
  auto released = release.get_future().share();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(runtime.spawn([released] { released.wait(); }));
  EXPECT_EQ(starter.started, 2);  // never more than the limit
  // Unblocks the parked tasks before the promise and the runtime leave scope.
  release.set_value();
}

}  // namespace
