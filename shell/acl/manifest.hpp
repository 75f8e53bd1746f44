// The permission catalogue: for each service whose commands pages can address,
// the permissions that exist for those commands and the service's default set.
//
// Plain data, built once and then only carried; the access judge never reads it.
// Maps are ordered by key bytes, so a key that prefixes another sorts first.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell::acl {

// Platforms a permission may be limited to.
enum class Platform : std::uint8_t { gnu_linux, macos, windows, android, ios };

// A named list of permission identifiers, in the order written (not a set).
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

// One permission: the commands it allows and the commands it denies.
struct AclPermission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  std::optional<std::string> description;
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
  std::optional<std::vector<Platform>> platforms;
  std::optional<std::uint64_t> version;  // never zero when present
};

// One service's catalogue.
struct AccessManifest {
  std::optional<PermissionSet> default_set;
  std::optional<nlohmann::json> global_scope_schema;
  std::map<std::string, AclPermission> permissions;
  std::map<std::string, PermissionSet> permission_sets;
};

// Manifest key ("updater", "core", "core:window", ...) to manifest.
using ManifestMap = std::map<std::string, AccessManifest>;

}  // namespace shell::acl
