// The page commands of the shell's services, as constants: each manifest's
// commands and the commands of its default set, in the default set's order.
// Both the permission catalogue and the page access grant are made from these.
#pragma once

#include <span>
#include <string_view>

namespace qelm::access {

struct ServiceCommands {
  std::string_view manifest_key;                 // "updater", "core:window", ...
  std::span<const std::string_view> commands;    // ascending
  std::span<const std::string_view> default_set; // stated order
};

// Every manifest with commands, in ascending key order; "core" is not among them.
std::span<const ServiceCommands> service_commands();

// The members of the default set of "core", in stated order ("core:path:default", ...).
std::span<const std::string_view> core_default_set();

// The manifests whose default sets pages are granted besides core's areas.
std::span<const std::string_view> granted_service_manifests();

}  // namespace qelm::access
