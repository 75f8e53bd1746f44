// Starts the shell's own threads, named for the process's task list. Any thread may call it.
// Kept alone in its file: test programs link their own version to make starts fail.
#pragma once

#include <functional>
#include <thread>

namespace shell {

// Throws std::system_error, as std::thread does, when the system cannot start the thread.
std::thread start_named_thread(const char* name, std::function<void()> body);

}  // namespace shell
