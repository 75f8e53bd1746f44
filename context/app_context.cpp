/*
 * Assembles the application context from built-in data. This covers the config (names, version,
 * front-end path, icons and updater settings), package metadata derived from that config, the
 * embedded assets and window icon, the page access authority and, when the global API is on, the
 * page scripts. build_app_context fills the config before the package metadata, because the
 * metadata parses the config's version.
 */
#include "context/app_context.hpp"

#include <stdexcept>

#include "context/access/page_access_grant.hpp"
#include "context/access/permission_catalogue.hpp"
#include "context/embedded/embedded.hpp"
#include "context/scripts/page_scripts.hpp"
#include "qelm/settings.hpp"
#include "shell/assets/asset_table_provider.hpp"

namespace qelm {

shell::AppConfig build_app_config() {
  shell::AppConfig config;
  config.product_name = std::string(PRODUCT_NAME);
  config.version = std::string(VERSION_TEXT);
  config.identifier = std::string(settings::APP_IDENTIFIER);

  config.app_settings.with_global_api = true;
  config.build_settings.frontend_dist = shell::FrontendDirectory{"../dist"};
  config.bundle_settings.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.png"};

  nlohmann::json updater = nlohmann::json::object();
  updater["endpoints"] = nlohmann::json::array({std::string(settings::UPDATE_MANIFEST_URL)});
  updater["pubkey"] = std::string(settings::UPDATER_PUBKEY);
  // Only loopback test builds talk to their stand-in update server over plain http.
  if (settings::UPDATER_INSECURE_TRANSPORT) updater["dangerousInsecureTransportProtocol"] = true;
  // The updater section holds the endpoint list and public key from settings, under the plugin
  // name "updater".
  config.plugins.emplace("updater", std::move(updater));
  return config;
}

// Reads product_name and version through *, so both must be set, as build_app_config does.
shell::PackageMetadata build_package_metadata(const shell::AppConfig& config) {
  shell::PackageMetadata package;
  package.name = *config.product_name;
  // A version text that is not a semantic version throws runtime_error with the parser's message.
  auto version = shell::SemanticVersion::parse(*config.version);
  if (!version) throw std::runtime_error("failed to parse the package version: " + version.error().message);
  package.version = std::move(*version);
  package.authors = "QELM";
  package.description = "QELM desktop tray app";
  package.package_name = "qelm-desktop";
  return package;
}

shell::AppContext build_app_context() {
  shell::AppContext context;
  context.config = build_app_config();
  context.assets = std::make_shared<shell::AssetTableProvider>(embedded::asset_table());
  context.default_window_icon = embedded::default_window_icon();
  context.package = build_package_metadata(context.config);
  // A grant error reaches the caller as std::runtime_error from build_page_access_grant.
  context.access = std::make_shared<shell::acl::AccessAuthority>(build_page_access_grant(build_permission_catalogue()));
  // The global API switch is on, so the page scripts come with the context.
  if (context.config.app_settings.with_global_api) context.global_api_scripts = global_api_scripts();
  return context;
}

}  // namespace qelm
