// Start on login through an XDG autostart entry: "<app name>.desktop" in the autostart folder of
// the user's configuration base directory (see shell/base/user_dirs.hpp).
//
// Threads: any thread, but not concurrently for the same entry (the shell calls it from the
// main thread). The configuration directory is looked up from the environment on every call.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shell/base/error.hpp"

namespace shell {

class Autostart {
 public:
  // `app_name` names the entry file and its Name; `exec_path` is the program the entry starts,
  // with `args` after it.
  Autostart(std::string app_name, std::string exec_path, std::vector<std::string> args);

  // The program to start at login: $APPIMAGE when set to an absolute path (the AppImage runtime
  // sets it to the image file), else the running executable; empty if unknown.
  static std::string current_exec_path();

  // The entry's file; fails when the configuration directory cannot be found or the app name
  // cannot name a file.
  Result<std::filesystem::path> entry_path() const;

  // True when the entry exists and does not hide itself (Hidden=true, or
  // X-GNOME-Autostart-enabled=false, as a desktop's own settings may write).
  Result<bool> is_enabled() const;
  // Writes the entry (replacing any earlier one whole), creating the folders it needs.
  Result<void> enable() const;
  // Removes the entry; success when there is none.
  Result<void> disable() const;

  // The entry file's full text.
  Result<std::string> entry_text() const;

 private:
  std::string app_name_;
  std::string exec_path_;
  std::vector<std::string> args_;
};

}  // namespace shell
