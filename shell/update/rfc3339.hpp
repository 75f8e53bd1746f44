// RFC 3339 date-times ("2024-05-01T12:30:00Z", "2024-05-01T14:30:00.5+02:00"). Pure.
#pragma once

#include <chrono>
#include <string_view>

#include "shell/base/error.hpp"

namespace shell::update {

// The instant in UTC. Accepts "T", "t" or one space between date and time,
// "Z" or "z" or a numeric offset, any number of fraction digits (kept to the
// millisecond) and a leap second (:60, counted as the next second). Checks
// the ranges of every field, including the length of the month.
Result<std::chrono::sys_time<std::chrono::milliseconds>> parse_rfc3339(std::string_view text);

}  // namespace shell::update
