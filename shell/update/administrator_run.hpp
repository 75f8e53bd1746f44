// Runs a package tool with administrator rights, the way a desktop user can
// grant them. Blocking (waits for dialogs); call from a worker thread.
#pragma once

#include <string>
#include <vector>

#include "shell/base/error.hpp"
#include "shell/update/process_runner.hpp"

namespace shell::update {

using Command = std::vector<std::string>;

// The steps, as data:
Command pkexec_command(const Command& tool);                  // "pkexec" <tool...>
const Command& zenity_password_command();                      // asks; password on stdout
const Command& kdialog_password_command();                     // the same, under KDE
Command sudo_with_password_command(const Command& tool);      // "sudo" "-S" <tool...>, password on stdin
Command sudo_command(const Command& tool);                    // "sudo" <tool...>

// Whether a process has administrator rights of its own.
enum class Privilege { User, Administrator };
// This process's: Administrator when it runs as root (effective user id 0).
Privilege current_privilege();

// With Administrator rights the tool runs directly: there is nobody to ask, and
// pkexec or sudo would only add ways to fail. Otherwise pkexec; if that does
// not succeed, the password from zenity (or, when zenity fails, kdialog) goes
// to "sudo -S" on its standard input; if that does not succeed either, or no
// password was got, plain sudo. Stops at the first step that exits with 0. The password is never put in an argument, never part of
// an error text, and wiped from memory after use.
Result<void> run_as_administrator(const Command& tool, ProcessRunner& runner, Privilege privilege);

}  // namespace shell::update
