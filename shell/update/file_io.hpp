// Small POSIX helpers shared by the installers. Blocking.
#pragma once

#include <string_view>

#include "shell/base/error.hpp"

namespace shell::update {

// Writes all of `bytes` to `fd`, retrying short writes, then fsyncs it.
Result<void> write_all_and_sync(int fd, std::string_view bytes);

}  // namespace shell::update
