// The program itself, but the system refuses to start the threads that QELM_REFUSED_THREADS
// names (a comma-separated list of the names the shell gives its threads), as it does when
// the process or the user has reached its thread limit. This definition takes the place of
// the shell's own at link time.
#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <system_error>

#include "shell/base/thread_start.hpp"
#include "src/lib/run.hpp"

namespace shell {

std::thread start_named_thread(const char* name, std::function<void()> body) {
  const char* refused = std::getenv("QELM_REFUSED_THREADS");
  std::istringstream list(refused ? refused : "");
  for (std::string entry; std::getline(list, entry, ',');)
    if (entry == name) throw std::system_error(EAGAIN, std::generic_category(), "Resource temporarily unavailable");
  std::thread thread(std::move(body));
  pthread_setname_np(thread.native_handle(), name);
  return thread;
}

}  // namespace shell

int main() { qelm::run(); }
