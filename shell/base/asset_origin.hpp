// Where the shell serves its own local pages: a custom URI scheme of the web context.
#pragma once

#include <string_view>

namespace shell {

inline constexpr std::string_view ASSET_SCHEME = "app";
inline constexpr std::string_view ASSET_ORIGIN = "app://localhost";

}  // namespace shell
