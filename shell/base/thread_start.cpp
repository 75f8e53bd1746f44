/*
 * Starts `body` on a new thread, then sets that thread's name to `name`.
 */
#include "shell/base/thread_start.hpp"

#include <pthread.h>

namespace shell {

std::thread start_named_thread(const char* name, std::function<void()> body) {
  std::thread thread(std::move(body));
  pthread_setname_np(thread.native_handle(), name);
  return thread;
}

}  // namespace shell
