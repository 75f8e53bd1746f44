/*
 * Derives the session-bus name and object path a single instance uses from the application
 * identifier.
 */
#include "shell/single_instance/bus_names.hpp"

namespace shell {

std::string single_instance_bus_name(std::string_view identifier) {
  std::string name(identifier);
  name += ".SingleInstance";
  return name;
}

std::string single_instance_object_path(std::string_view bus_name) {
  std::string path;
  path.reserve(bus_name.size() + 1);
  // For example, "org.demo-app.SingleInstance" becomes "org/demo_app/SingleInstance" before the
  // slash is prefixed.
  for (char c : bus_name) path += c == '.' ? '/' : c == '-' ? '_' : c;
  if (!path.starts_with('/')) path.insert(path.begin(), '/');
  return path;
}

}  // namespace shell
