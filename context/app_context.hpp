// The application context of QELM desktop: everything fixed when the program is built.
#pragma once

#include "qelm/settings.hpp"
#include "shell/app/context.hpp"

namespace qelm {

inline constexpr std::string_view PRODUCT_NAME = "QELM";
// The build's own version, so the program says the version of the package it came in.
inline constexpr std::string_view VERSION_TEXT = settings::VERSION;

shell::AppConfig build_app_config();
shell::PackageMetadata build_package_metadata(const shell::AppConfig& config);

// Called once per run, on the context thread. Throws only on defective built-in data.
shell::AppContext build_app_context();

}  // namespace qelm
