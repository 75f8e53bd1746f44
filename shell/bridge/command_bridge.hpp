// The command bridge: page invokes arrive as requests on the bridge scheme; the bridge
// checks the invoke key and that the request's origin is that of the page the web view
// shows, classifies the caller from the calling web view's URL as WebKit reports it,
// judges the call against the access data and dispatches it (main thread).
#pragma once

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

#include "shell/app/app.hpp"

namespace shell {

// Main thread: the label under which the application shows `webview`, or none when the web
// view is not one of its own.
using WebViewLabeler = std::function<std::optional<std::string>(WebKitWebView* webview)>;

// Registers the bridge scheme on the application's web context (main thread). The bridge's
// state goes with the scheme's handler and lives as long as the web context.
void register_command_bridge(const App& app, WebKitWebContext* context, WebViewLabeler label_of);

// Main thread: calls `window.__DESKTOP_INTERNALS__.runCallback(id, payload)` in the web view's
// main frame, in the page's own script world.
void run_page_callback(WebKitWebView* webview, std::uint64_t callback_id, const nlohmann::json& payload);

}  // namespace shell
