// The record a program starts the shell with: configuration, package identity,
// page access data, embedded content and page scripts. Read-only once handed over.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/base/rgba_image.hpp"
#include "shell/base/semver.hpp"

namespace shell {

class AssetProvider;
namespace acl {
struct AccessAuthority;
}

struct SecuritySettings {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  std::map<std::string, std::string> headers;  // additional response headers of the asset protocol
  bool freeze_prototype = false;
};

// A window the shell creates by itself at the first ready report.
struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
};

struct TrayIconConfig {
  std::string icon_path;
  std::optional<std::string> id;
  std::optional<std::string> title;
  std::optional<std::string> tooltip;
};

struct AppSettings {
  SecuritySettings security;
  std::vector<WindowConfig> windows;
  std::optional<TrayIconConfig> tray_icon;
  bool platform_private_api = false;  // read by nothing on Linux
  bool with_global_api = false;       // the context then carries the page scripts
  bool enable_gtk_app_id = false;     // give GTK the identifier as application id
};

struct BundleSettings {
  std::vector<std::string> icons;
};

struct FrontendUrl {
  std::string url;
};
struct FrontendDirectory {
  std::string path;
};
struct FrontendFiles {
  std::vector<std::string> paths;
};
using FrontendDist = std::variant<FrontendUrl, FrontendDirectory, FrontendFiles>;

struct BuildSettings {
  std::optional<FrontendDist> frontend_dist;
  std::optional<std::string> dev_url;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::optional<std::string> runner;
  std::optional<std::vector<std::string>> features;
  std::vector<std::string> additional_watch_folders;
  bool remove_unused_commands = false;
};

struct AppConfig {
  AppSettings app_settings;
  BundleSettings bundle_settings;
  std::string identifier;
  BuildSettings build_settings;
  std::optional<std::string> schema_ref;
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  std::unordered_map<std::string, nlohmann::json> plugins;  // service name -> its configuration
};

struct PackageMetadata {
  std::string name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct AppContext {
  AppConfig config;
  PackageMetadata package;
  std::optional<std::vector<std::uint8_t>> reserved_bytes;
  std::optional<RgbaImage> default_window_icon;
  std::optional<RgbaImage> tray_icon;
  std::shared_ptr<acl::AccessAuthority> access;
  std::shared_ptr<AssetProvider> assets;
  std::optional<std::vector<std::string_view>> global_api_scripts;
};

}  // namespace shell
