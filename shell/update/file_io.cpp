#include "shell/update/file_io.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace shell::update {

Result<void> write_all_and_sync(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("cannot write the update: ") + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd) != 0) return fail(std::string("cannot sync the update to disk: ") + std::strerror(errno));
  return {};
}

}  // namespace shell::update
