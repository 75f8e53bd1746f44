// What a launch forwards to the running instance: its argument list and working directory,
// both as D-Bus strings (valid UTF-8, no NUL).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The whole argument list of this process, program name first, as it was at start.
// Arguments that are not valid UTF-8 are converted lossily: each invalid byte becomes U+FFFD,
// so the list keeps its length and order. Empty when /proc cannot be read. Any thread.
std::vector<std::string> current_process_argv();

// The working directory of this process; empty when it cannot be determined or is not
// valid UTF-8. Any thread.
std::string current_process_cwd();

// `text` unchanged when it is valid UTF-8 without NUL, else with each offending byte
// replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

}  // namespace shell
