// The application context of QELM desktop: everything fixed when the program is built.
#pragma once

#include "shell/app/context.hpp"

namespace qelm {

inline constexpr std::string_view PRODUCT_NAME = "QELM";
inline constexpr std::string_view VERSION_TEXT = "0.1.0";

shell::AppConfig build_app_config();
shell::PackageMetadata build_package_metadata(const shell::AppConfig& config);

// Called once per run, on the context thread. Throws only on defective built-in data.
shell::AppContext build_app_context();

}  // namespace qelm
