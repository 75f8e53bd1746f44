/*
 * Pins the built-in application context: the configuration values build_app_context returns, its
 * single plugin entry, and the package metadata that build_package_metadata derives from a
 * configuration. The metadata must keep its own copy of the name rather than a view into the
 * configuration.
 */
#include <gtest/gtest.h>

#include "context/app_context.hpp"
#include "qelm/settings.hpp"

namespace {

TEST(AppContext, CarriesTheBuiltInConfiguration) {
  auto context = qelm::build_app_context();
  const auto& config = context.config;
  EXPECT_EQ(config.product_name, "QELM");
  EXPECT_EQ(config.version, "0.1.0");
  EXPECT_EQ(config.identifier, qelm::settings::APP_IDENTIFIER);
  EXPECT_TRUE(config.app_settings.windows.empty());
  EXPECT_FALSE(config.app_settings.tray_icon.has_value());
  EXPECT_TRUE(config.app_settings.with_global_api);
  EXPECT_FALSE(config.app_settings.enable_gtk_app_id);
  EXPECT_FALSE(config.app_settings.security.csp.has_value());
  EXPECT_FALSE(config.app_settings.security.freeze_prototype);
  ASSERT_TRUE(config.build_settings.frontend_dist.has_value());
  // frontend_dist is a variant, and std::get throws if it holds another alternative, so the test
  // also fails if the frontend source stops being a directory.
  EXPECT_EQ(std::get<shell::FrontendDirectory>(*config.build_settings.frontend_dist).path, "../dist");
  EXPECT_EQ(config.bundle_settings.icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.png"}));
}

TEST(AppContext, HasExactlyTheUpdaterPluginEntry) {
  auto context = qelm::build_app_context();
  // The size is checked first, so an extra plugin fails here; the lookups below use at(), which
  // throws on a missing key.
  ASSERT_EQ(context.config.plugins.size(), 1u);
  const auto& updater = context.config.plugins.at("updater");
  EXPECT_EQ(updater.at("endpoints"), nlohmann::json::array({std::string(qelm::settings::UPDATE_MANIFEST_URL)}));
  EXPECT_EQ(updater.at("pubkey"), std::string(qelm::settings::UPDATER_PUBKEY));
  // Both sides of the key comparison above read the same constant, so this length check is what
  // catches a key that is cut short or padded.
  EXPECT_EQ(updater.at("pubkey").get<std::string>().size(), 152u);
}

TEST(AppContext, PackageIdentityIsAnIndependentCopy) {
  // The package's name outlives a change to the configuration it was read from.
  auto config = qelm::build_app_config();
  const auto package = qelm::build_package_metadata(config);
  // The name is overwritten in place and then the optional emptied; a package holding a view into
  // this string would no longer read the original name.
  config.product_name->replace(0, config.product_name->size(), "Other");
  config.product_name.reset();
  EXPECT_EQ(package.name, "QELM");

  auto context = qelm::build_app_context();
  EXPECT_EQ(context.package.name, "QELM");
  EXPECT_EQ(context.package.version.to_string(), "0.1.0");
  EXPECT_TRUE(context.package.version.pre_release.empty());
  EXPECT_EQ(context.package.authors, "QELM");
  EXPECT_EQ(context.package.description, "QELM desktop tray app");
  EXPECT_EQ(context.package.package_name, "qelm-desktop");
  EXPECT_FALSE(context.reserved_bytes.has_value());
  EXPECT_FALSE(context.tray_icon.has_value());
}

}  // namespace
