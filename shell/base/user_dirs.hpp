// The user's configuration base directory, as XDG and the application config dir define it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace shell {

// Looks up an environment variable; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// Looks up the current user's home directory in the system's user database.
using HomeLookup = std::function<std::optional<std::string>()>;

// XDG_CONFIG_HOME when set and absolute; else the home directory + "/.config", the home
// directory being HOME when set and non-empty, else the user database's entry; none otherwise.
std::optional<std::filesystem::path> user_config_base_dir(const EnvLookup& env, const HomeLookup& home_from_passwd);
std::optional<std::filesystem::path> user_config_base_dir();

}  // namespace shell
