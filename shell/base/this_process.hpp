// What this process is: the program file it runs from and the arguments it was started with.
// Both are read once, when the program starts, because a package upgrade may replace or remove
// the running file later: /proc/self/exe then names "<path> (deleted)". Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct ProcessIdentity {
  // The program's installed path (symlinks resolved), also once the file has been replaced.
  // Empty when it cannot be read.
  std::filesystem::path executable;
  // The argument list, program name first, byte for byte as the process received it.
  std::vector<std::string> arguments;
  // The AppImage file the process runs from (the AppImage runtime sets APPIMAGE); empty when
  // it does not run from one.
  std::filesystem::path appimage;
};

// The identity of the process whose /proc directory is `proc_dir` ("/proc/self", "/proc/<pid>").
ProcessIdentity read_process_identity(const std::filesystem::path& proc_dir);

// This process, read at the first call and kept; the application builder makes that call
// at start.
const ProcessIdentity& this_process();

// The command that starts the program again: the AppImage when the process runs from one, else
// the executable, then the arguments after the program name. Empty when the file is unknown.
std::vector<std::string> restart_command(const ProcessIdentity& process);

// The path behind an exe link's text. Once the file has been replaced or removed, the kernel
// appends " (deleted)", which belongs to no path on disk and is dropped.
std::filesystem::path installed_path(std::string_view link_text);

}  // namespace shell
