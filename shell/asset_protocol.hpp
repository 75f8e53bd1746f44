// The shell's local asset origin: a custom URI scheme of the web context that serves the
// context's embedded files (main thread).
#pragma once

#include <string_view>

namespace shell {

struct AppState;

inline constexpr std::string_view ASSET_SCHEME = "app";
inline constexpr std::string_view ASSET_ORIGIN = "app://localhost";

void register_asset_protocol(AppState& state);

}  // namespace shell
