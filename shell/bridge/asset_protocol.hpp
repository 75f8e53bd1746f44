// The shell's local asset origin: a custom URI scheme of the web context that serves the
// context's embedded files (main thread).
#pragma once

#include "shell/base/asset_origin.hpp"

namespace shell {

struct AppState;

void register_asset_protocol(AppState& state);

}  // namespace shell
