/*
 * Finds the configuration base directory from XDG_CONFIG_HOME, then HOME, then the user database.
 * The lookups are passed in as functions, so they can be replaced.
 */
#include "shell/base/user_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace shell {
namespace {

std::optional<std::string> process_env(const char* name) {
  if (const char* value = std::getenv(name)) return std::string(value);
  return std::nullopt;
}

std::optional<std::string> passwd_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system sets no limit, and a 16384-byte buffer is used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
    return std::nullopt;
  std::string dir = found->pw_dir;
  if (dir.empty()) return std::nullopt;
  return dir;
}

}  // namespace

std::optional<std::filesystem::path> user_config_base_dir(const EnvLookup& env, const HomeLookup& home_from_passwd) {
  // A relative or empty value is ignored: XDG_CONFIG_HOME=conf with HOME=/home/u gives
  // /home/u/.config.
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/') return std::filesystem::path(*xdg);
  std::optional<std::string> home = env("HOME");
  // An empty HOME counts as unset and falls through to the user database.
  if (!home || home->empty()) home = home_from_passwd();
  if (!home || home->empty()) return std::nullopt;
  return std::filesystem::path(*home) / ".config";
}

std::optional<std::filesystem::path> user_config_base_dir() { return user_config_base_dir(process_env, passwd_home); }

}  // namespace shell
