// The "path" area's operations on Linux paths: lexical only (nothing here touches the file
// system), and the user's standard directories. Pure apart from `DirectoryEnvironment::
// from_system`, which reads GLib's view of the environment; any thread.
//
// | operation   | rule                                                                       |
// |-------------|----------------------------------------------------------------------------|
// | normalize   | "." and empty parts dropped, ".." takes back one part ("/.." stays "/",    |
// |             | a relative path keeps its leading ".."), no trailing "/"; "" is "."         |
// | join        | the non-empty parts joined with "/", then normalized ("." when none)       |
// | resolve     | from the last part back to the first absolute one, on the working          |
// |             | directory when none is absolute, then normalized                           |
// | dirname     | everything before the last part ("." for a lone relative part); "/" and    |
// |             | "" have none                                                               |
// | basename    | the last part, without `ext` when it ends with it; "", "/", "." and ".."   |
// |             | have none                                                                   |
// | extname     | the text after the last "." of the last part, without the dot; none for    |
// |             | names without one, for dot files (".bashrc") and for names ending in "."   |
// | is_absolute | begins with "/"                                                            |
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/error.hpp"

namespace shell::page_api::paths {

std::string normalize(std::string_view path);
std::string join(const std::vector<std::string>& parts);
Result<std::string> resolve(const std::vector<std::string>& parts, std::string_view working_dir);
Result<std::string> dirname(std::string_view path);
Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext = std::nullopt);
Result<std::string> extname(std::string_view path);
bool is_absolute(std::string_view path);

// The page scripts' BaseDirectory numbers.
enum class BaseDirectory : std::uint32_t {
  Audio = 1, Cache, Config, Data, LocalData, Document, Download, Picture, Public, Video, Resource, Temp,
  AppConfig, AppData, AppLocalData, AppCache, AppLog, Desktop, Executable, Font, Home, Runtime, Template,
};

// What the standard directories are made of; an empty text means "not known".
struct DirectoryEnvironment {
  std::string home;
  std::string config_home;   // XDG_CONFIG_HOME or ~/.config
  std::string data_home;     // XDG_DATA_HOME or ~/.local/share
  std::string cache_home;    // XDG_CACHE_HOME or ~/.cache
  std::string runtime_dir;   // XDG_RUNTIME_DIR only: no made-up fallback
  std::string temp_dir;
  std::string bin_home;      // XDG_BIN_HOME or ~/.local/bin
  std::string executable_dir;  // the running program's folder
  // xdg-user-dirs entries (unset ones empty).
  std::string music, documents, download, pictures, public_share, videos, desktop, templates;
  std::string identifier;    // the application identifier, for the App* directories

  static DirectoryEnvironment from_system(std::string identifier);
};

// The directory for a BaseDirectory number.
// | number | directory            | number | directory                         |
// |--------|----------------------|--------|-----------------------------------|
// | 1      | music (xdg)          | 13     | config_home/identifier            |
// | 2      | cache_home           | 14, 15 | data_home/identifier              |
// | 3      | config_home          | 16     | cache_home/identifier             |
// | 4, 5   | data_home            | 17     | data_home/identifier/logs         |
// | 6      | documents (xdg)      | 18     | desktop (xdg)                     |
// | 7      | download (xdg)       | 19     | bin_home                          |
// | 8      | pictures (xdg)       | 20     | data_home/fonts                   |
// | 9      | public share (xdg)   | 21     | home                              |
// | 10     | videos (xdg)         | 22     | runtime_dir                       |
// | 11     | executable_dir       | 23     | templates (xdg)                   |
// | 12     | temp_dir             |        |                                   |
Result<std::string> base_directory(std::uint32_t directory, const DirectoryEnvironment& env);

// The directory, with `path` joined to it. `path` must be relative and must not climb out
// with "..": a page names a place inside the directory, never beside it.
Result<std::string> resolve_directory(std::uint32_t directory, std::optional<std::string_view> path,
                                      const DirectoryEnvironment& env);

}  // namespace shell::page_api::paths
