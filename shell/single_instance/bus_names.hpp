// Where a running instance can be reached on the session bus, derived from the application identifier.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// The well-known bus name: the identifier followed by ".SingleInstance". Pure; any thread.
std::string single_instance_bus_name(std::string_view identifier);

// The object path: "/" + the bus name with every "." turned into "/" and every "-" into "_";
// no "/" is put in front when the result already begins with one. Pure; any thread.
std::string single_instance_object_path(std::string_view bus_name);

}  // namespace shell
