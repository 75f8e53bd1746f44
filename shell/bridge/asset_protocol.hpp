// The shell's local asset origin: a custom URI scheme of the web context that serves the
// context's embedded files (main thread).
#pragma once

#include <webkit2/webkit2.h>

#include "shell/base/asset_origin.hpp"

namespace shell {

struct AppState;

// `context` belongs to the application of `state`.
void register_asset_protocol(AppState& state, WebKitWebContext* context);

}  // namespace shell
