// Writing a whole buffer to a file descriptor. Blocking.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace shell {

// Writes all of `bytes` to `fd`, going on after short and interrupted writes. On failure
// returns false with errno saying why.
bool write_all(int fd, std::string_view bytes);

inline bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  return write_all(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace shell
