/*
 * Builds one manifest per service row. Each command gets an "allow-" permission that allows it and
 * a "deny-" permission that denies it, and the default set lists the allow ids in the default
 * set's stated order. A "core" manifest is added with no permissions, only a default set naming
 * the nine core areas' default sets.
 */
#include "context/access/permission_catalogue.hpp"

#include <algorithm>

#include "context/access/service_commands.hpp"

namespace qelm {
namespace {

// Only the command part is rewritten: "is_enabled" gives "allow-is-enabled".
std::string permission_id(std::string_view prefix, std::string_view command) {
  std::string id(prefix);
  id += command;
  std::replace(id.begin() + static_cast<std::ptrdiff_t>(prefix.size()), id.end(), '_', '-');
  return id;
}

shell::acl::PermissionSet default_set(std::vector<std::string> members) {
  return {.identifier = "default", .description = "", .permissions = std::move(members)};
}

shell::acl::AccessManifest service_manifest(const access::ServiceCommands& service) {
  std::vector<std::string> members;
  members.reserve(service.default_set.size());
  // Each default member must also be in service.commands, or its allow id names no permission in
  // this manifest.
  for (std::string_view command : service.default_set) members.push_back(allow_permission_id(command));

  shell::acl::AccessManifest manifest;
  manifest.default_set = default_set(std::move(members));
  // The map orders the ids, so every "allow-" ends before the first "deny-".
  for (std::string_view command : service.commands) {
    shell::acl::AclPermission allow{.identifier = allow_permission_id(command), .allow = {std::string(command)}};
    shell::acl::AclPermission deny{.identifier = deny_permission_id(command), .deny = {std::string(command)}};
    // The ids are copied out before the permissions are moved into the map, so the key never reads
    // a moved-from object.
    std::string allow_key = allow.identifier;
    std::string deny_key = deny.identifier;
    manifest.permissions.insert_or_assign(std::move(allow_key), std::move(allow));
    manifest.permissions.insert_or_assign(std::move(deny_key), std::move(deny));
  }
  return manifest;
}

}  // namespace

std::string allow_permission_id(std::string_view command) { return permission_id("allow-", command); }

std::string deny_permission_id(std::string_view command) { return permission_id("deny-", command); }

std::map<std::string, shell::acl::AccessManifest> build_permission_catalogue() {
  std::map<std::string, shell::acl::AccessManifest> manifests;
  for (const access::ServiceCommands& service : access::service_commands()) {
    // Keys are unique in the table, so nothing is replaced: 12 manifests here, and core below
    // makes 13.
    manifests.insert_or_assign(std::string(service.manifest_key), service_manifest(service));
  }
  // The umbrella entry names the core areas' default sets and holds no permission.
  shell::acl::AccessManifest core;
  const auto members = access::core_default_set();
  core.default_set = default_set(std::vector<std::string>(members.begin(), members.end()));
  manifests.insert_or_assign("core", std::move(core));
  return manifests;
}

}  // namespace qelm
