#include "shell/base/fatal.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace shell {

void fatal_exit(std::string_view message) {
  std::string line(message);
  line += '\n';
  std::fflush(stdout);
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
  // Other threads (WebKit's, the bus's) may still run: skip static destructors.
  ::_exit(FATAL_EXIT_STATUS);
}

}  // namespace shell
