// The catalogue of every permission that the shell's page-facing services offer.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "shell/acl/manifest.hpp"

namespace qelm {

// All 13 manifests ("autostart", "core", "core:app" ... "core:window",
// "notification", "updater"), each command with its "allow-" and "deny-"
// permission, and each manifest's default set. Runs once, on the context thread.
std::map<std::string, shell::acl::AccessManifest> build_permission_catalogue();

// "allow-" or "deny-" followed by the command with "_" written as "-".
std::string allow_permission_id(std::string_view command);
std::string deny_permission_id(std::string_view command);

}  // namespace qelm
