// The system's text for an errno value, for error messages.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

namespace shell {

inline std::string errno_text(int error = errno) { return std::strerror(error); }

}  // namespace shell
