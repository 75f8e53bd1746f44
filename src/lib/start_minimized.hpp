// The start-minimized flag: the file "start-minimized" in the application configuration directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "shell/app/app.hpp"

namespace qelm {

inline constexpr std::string_view START_MINIMIZED_FILE = "start-minimized";

// Removes Unicode White_Space from both ends.
std::string_view trim_unicode_white_space(std::string_view text);

// True when the text, trimmed, is exactly "1" (the flag file's rule).
bool flag_text_means_minimized(std::string_view text);

std::optional<std::filesystem::path> start_minimized_path(const shell::App& app);

// Never fails: a missing, unreadable or non-UTF-8 file means false.
bool is_start_minimized(const shell::App& app);

}  // namespace qelm
