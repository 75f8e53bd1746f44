// Writing values of a freedesktop.org desktop entry file: string escapes and the Exec key's
// quoting. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/base/error.hpp"

namespace shell {

// `text` escaped as a string value: backslash, newline, tab and carriage return as \\ \n \t \r,
// and a leading space as \s so that readers do not trim it. Fails for text that is not UTF-8
// or holds any other control character, which a value cannot carry.
Result<std::string> desktop_string_value(std::string_view text);

// The value of an Exec key that starts `command` (program first, then its arguments) with
// exactly these arguments. Each one is put in double quotes when it is empty or holds a reserved
// character, with " ` $ \ backslash-escaped inside the quotes; every % is doubled so that no
// field code is expanded; then the whole line is escaped as a string value. Fails for an empty
// command, an empty program, a program name with "=", and anything desktop_string_value refuses.
Result<std::string> desktop_exec_value(const std::vector<std::string>& command);

}  // namespace shell
