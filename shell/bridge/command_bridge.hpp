// The command bridge: page invokes arrive as requests on the bridge scheme; the bridge
// checks the invoke key and that the request's origin is that of the page the web view
// shows, classifies the caller from the calling web view's URL as WebKit reports it,
// judges the call against the access data and dispatches it (main thread).
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace shell {

struct AppState;
struct WindowEntry;

// Registers the bridge scheme on the application's web context.
void register_command_bridge(AppState& state);

// Main thread: calls `window.__DESKTOP_INTERNALS__.runCallback(id, payload)` in the web view's
// main frame, in the page's own script world.
void run_page_callback(WindowEntry& entry, std::uint64_t callback_id, const nlohmann::json& payload);

}  // namespace shell
