// The per-run desktop token and the user agent that carries it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shell/base/error.hpp"

namespace qelm {

inline constexpr std::size_t DESKTOP_TOKEN_BYTES = 8;

// 16 hex digits from 8 bytes of the random device; an error when it cannot supply them.
shell::Result<std::string> generate_desktop_token(const char* device = "/dev/urandom");

std::string desktop_user_agent(std::string_view token);

}  // namespace qelm
