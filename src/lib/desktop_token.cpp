/*
 * Reads a fixed number of bytes from a device into a hex token, and places a token inside a fixed
 * browser-style user agent string.
 */
#include "src/lib/desktop_token.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "shell/base/errno_text.hpp"
#include "shell/base/hex.hpp"

namespace qelm {
namespace {

// Joins the error's description with its raw number, so errno 13 gives its text followed by " (os
// error 13)".
std::string os_error_text(int error) { return shell::errno_text(error) + " (os error " + std::to_string(error) + ")"; }

}  // namespace

shell::Result<std::string> generate_desktop_token(const char* device) {
  std::array<std::uint8_t, DESKTOP_TOKEN_BYTES> buffer{};
  int fd = ::open(device, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return shell::fail(os_error_text(errno));
  std::size_t filled = 0;
  std::string failure;
  // Reads until the buffer is full. EINTR retries, while any other error or an early end of file
  // stops with a message. The descriptor is closed on every path.
  while (filled < buffer.size()) {
    ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = os_error_text(errno);
      break;
    }
    if (n == 0) {
      failure = "failed to fill whole buffer";
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!failure.empty()) return shell::fail(failure);
  return shell::hex_encode(buffer);
}

std::string desktop_user_agent(std::string_view token) {
  return "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) QELMDesktop/0.1 qelmtok/" +
         std::string(token) + " Safari/605.1.15";
}

}  // namespace qelm
