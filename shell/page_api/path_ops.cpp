/*
 * Handles POSIX paths for pages as plain text, and maps base-directory numbers to user
 * directories. split and normalize work on strings only, so ".." collapses lexically and symlinks
 * are never consulted. DirectoryEnvironment gathers the user's directories from GLib and the
 * environment at once; base_directory picks one of them by number and resolve_directory appends a
 * relative path that may not climb out of it.
 */
#include "shell/page_api/path_ops.hpp"

#include <glib.h>
#include <unistd.h>

#include <filesystem>

#include "shell/base/this_process.hpp"

namespace shell::page_api::paths {
namespace {

// Empty parts are dropped, so "/a//b/" gives ["a", "b"]; running while start equals the size keeps
// the last part.
std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string_view strip_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

std::string quoted(std::string_view path) { return "`" + std::string(path) + "`"; }

// The last part of a path, or none when it has no file name.
std::optional<std::string_view> last_part(std::string_view path) {
  // "a/b/." gives "b"; "a/.." and "/" give none.
  auto parts = split(path);
  while (!parts.empty() && parts.back() == ".") parts.pop_back();
  if (parts.empty() || parts.back() == "..") return std::nullopt;
  return parts.back();
}

std::string join_dir(const std::string& base, std::string_view tail) {
  return normalize(base + "/" + std::string(tail));
}

std::string env_dir(const char* name) {
  const char* value = g_getenv(name);
  // Only absolute values count; an unset or relative variable gives "", which base_directory later
  // reports as not set.
  return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string special_dir(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  return dir ? std::string(dir) : std::string();
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
  const bool absolute = is_absolute(path);
  std::vector<std::string_view> out;
  for (auto part : split(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // ".." cancels the previous real part, vanishes at the root of an absolute path and is kept
      // at the front of a relative one: "../a/../.." traces to "../..", "/../a" to "/a".
      if (!out.empty() && out.back() != "..") out.pop_back();
      else if (!absolute) out.push_back(part);
      continue;
    }
    out.push_back(part);
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) result += '/';
    result += out[i];
  }
  // A relative path that cancels out entirely, like "a/..", gives ".".
  if (result.empty()) result = ".";
  return result;
}

// Parts are glued with "/" and normalized, so a later absolute part does not restart: {"a", "/b"}
// gives "a/b".
std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

Result<std::string> resolve(const std::vector<std::string>& parts, std::string_view working_dir) {
  std::string resolved;
  // Walks from the right and stops at the first absolute part: {"/x", "y", "/z", "w"} gives
  // "/z/w"; with no absolute part the working directory is prefixed.
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
    if (is_absolute(*it)) return normalize(resolved);
  }
  if (!is_absolute(working_dir)) return fail("the working directory is unknown");
  return normalize(std::string(working_dir) + "/" + resolved);
}

Result<std::string> dirname(std::string_view path) {
  std::string_view trimmed = strip_trailing_slashes(path);
  // "", "/" and "///" (trimmed to "/") have no parent.
  if (trimmed.empty() || trimmed == "/") return fail("the path " + quoted(path) + " has no parent directory");
  std::size_t slash = trimmed.rfind('/');
  // A bare name like "a" has the current directory as its parent.
  if (slash == std::string_view::npos) return std::string(".");
  std::string_view parent = trimmed.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  if (parent.empty()) return std::string("/");
  return std::string(parent);
}

Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext) {
  auto name = last_part(path);
  if (!name) return fail("the path " + quoted(path) + " has no file name");
  std::string_view result = *name;
  // The suffix is removed only when something remains: ("a.txt", ".txt") gives "a", but (".txt",
  // ".txt") keeps ".txt".
  if (ext && !ext->empty() && result.size() > ext->size() && result.ends_with(*ext))
    result.remove_suffix(ext->size());
  return std::string(result);
}

Result<std::string> extname(std::string_view path) {
  auto name = last_part(path);
  std::size_t dot = name ? name->rfind('.') : std::string_view::npos;
  // A leading dot as in ".bashrc" or a trailing dot as in "a." is no extension; "a.tar.gz" gives
  // "gz".
  if (!name || dot == std::string_view::npos || dot == 0 || dot + 1 == name->size())
    return fail("the path " + quoted(path) + " has no extension");
  return std::string(name->substr(dot + 1));
}

DirectoryEnvironment DirectoryEnvironment::from_system(std::string identifier) {
  DirectoryEnvironment env;
  env.home = g_get_home_dir() ? g_get_home_dir() : "";
  env.config_home = g_get_user_config_dir() ? g_get_user_config_dir() : "";
  env.data_home = g_get_user_data_dir() ? g_get_user_data_dir() : "";
  env.cache_home = g_get_user_cache_dir() ? g_get_user_cache_dir() : "";
  env.runtime_dir = env_dir("XDG_RUNTIME_DIR");
  // Falls back to "/tmp" when GLib gives no temporary directory.
  env.temp_dir = g_get_tmp_dir() ? g_get_tmp_dir() : "/tmp";
  env.bin_home = env_dir("XDG_BIN_HOME");
  // Without XDG_BIN_HOME the conventional ~/.local/bin is used, provided the home directory is
  // known.
  if (env.bin_home.empty() && !env.home.empty()) env.bin_home = env.home + "/.local/bin";
  if (const auto& exe = this_process().executable; !exe.empty()) env.executable_dir = exe.parent_path().string();
  env.music = special_dir(G_USER_DIRECTORY_MUSIC);
  env.documents = special_dir(G_USER_DIRECTORY_DOCUMENTS);
  env.download = special_dir(G_USER_DIRECTORY_DOWNLOAD);
  env.pictures = special_dir(G_USER_DIRECTORY_PICTURES);
  env.public_share = special_dir(G_USER_DIRECTORY_PUBLIC_SHARE);
  env.videos = special_dir(G_USER_DIRECTORY_VIDEOS);
  env.desktop = special_dir(G_USER_DIRECTORY_DESKTOP);
  env.templates = special_dir(G_USER_DIRECTORY_TEMPLATES);
  env.identifier = std::move(identifier);
  return env;
}

Result<std::string> base_directory(std::uint32_t directory, const DirectoryEnvironment& env) {
  using B = BaseDirectory;
  auto app_dir = [&](const std::string& base) -> std::string {
    // App directories need both a base and an identifier; otherwise "" makes base_directory fail
    // as not set.
    return base.empty() || env.identifier.empty() ? std::string() : join_dir(base, env.identifier);
  };
  std::string dir;
  switch (B(directory)) {
    case B::Audio: dir = env.music; break;
    case B::Cache: dir = env.cache_home; break;
    case B::Config: dir = env.config_home; break;
    case B::Data:
    case B::LocalData: dir = env.data_home; break;
    case B::Document: dir = env.documents; break;
    case B::Download: dir = env.download; break;
    case B::Picture: dir = env.pictures; break;
    case B::Public: dir = env.public_share; break;
    case B::Video: dir = env.videos; break;
    case B::Resource: dir = env.executable_dir; break;
    case B::Temp: dir = env.temp_dir; break;
    case B::AppConfig: dir = app_dir(env.config_home); break;
    case B::AppData:
    case B::AppLocalData: dir = app_dir(env.data_home); break;
    case B::AppCache: dir = app_dir(env.cache_home); break;
    case B::AppLog: dir = app_dir(env.data_home); if (!dir.empty()) dir += "/logs"; break;
    case B::Desktop: dir = env.desktop; break;
    case B::Executable: dir = env.bin_home; break;
    case B::Font: dir = env.data_home.empty() ? "" : join_dir(env.data_home, "fonts"); break;
    case B::Home: dir = env.home; break;
    case B::Runtime: dir = env.runtime_dir; break;
    case B::Template: dir = env.templates; break;
    // Numbers outside BaseDirectory fail here, apart from the empty or relative case below.
    default: return fail("unknown base directory `" + std::to_string(directory) + "`");
  }
  // Empty and relative results are both rejected, so callers only ever get an absolute, normalized
  // directory.
  if (!is_absolute(dir)) return fail("unknown path: the base directory `" + std::to_string(directory) + "` is not set");
  return normalize(dir);
}

Result<std::string> resolve_directory(std::uint32_t directory, std::optional<std::string_view> path,
                                      const DirectoryEnvironment& env) {
  auto base = base_directory(directory, env);
  // A base error, or no path or an empty one, is answered as the base result itself.
  if (!base || !path || path->empty()) return base;
  if (is_absolute(*path)) return fail("the path " + quoted(*path) + " must be relative to the directory");
  // Any ".." part is refused, even one that would stay inside, such as "a/../b".
  for (auto part : split(*path))
    if (part == "..") return fail("the path " + quoted(*path) + " must not leave the directory (no `..`)");
  return join_dir(*base, *path);
}

}  // namespace shell::page_api::paths
