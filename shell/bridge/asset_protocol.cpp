/*
 * Serves the application's embedded files on a custom URI scheme of the web context, which is also
 * marked secure and CORS-enabled. Each request's path is turned into candidate keys, which are
 * tried in order against the asset provider. The first key found is answered with its bytes, a
 * MIME type from that key's suffix and the configured security headers. With no provider or no
 * hit, the request fails with a 404 error.
 */
#include "shell/bridge/asset_protocol.hpp"

#include <webkit2/webkit2.h>

#include <string>

#include "shell/app/app_state.hpp"
#include "shell/assets/asset_keys.hpp"
#include "shell/assets/asset_provider.hpp"
#include "shell/base/gobject_ptr.hpp"
#include "shell/bridge/scheme_response.hpp"

namespace shell {
namespace {

GQuark asset_error_quark() { return g_quark_from_static_string("shell-asset-protocol-error"); }

// Suffixes are matched case-sensitively and the first match wins: "app.mjs" gives text/javascript,
// while "LOGO.PNG" falls through to application/octet-stream.
std::string mime_type_for(std::string_view key) {
  auto ends = [&](std::string_view suffix) { return key.ends_with(suffix); };
  if (ends(".html") || ends(".htm")) return "text/html";
  if (ends(".js") || ends(".mjs")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".json")) return "application/json";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".ico")) return "image/x-icon";
  if (ends(".wasm")) return "application/wasm";
  if (ends(".woff2")) return "font/woff2";
  return "application/octet-stream";
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* state = static_cast<AppState*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (state->context.assets) {
    // A null path is tried as the empty string, and the key that matched, not the raw path,
    // chooses the MIME type.
    for (const auto& key : asset_candidate_keys(path ? path : "")) {
      auto content = state->context.assets->get(key);
      if (!content) continue;
      finish_with_body(request, std::as_bytes(std::span(*content)), mime_type_for(key).c_str(),
                       state->context.config.app_settings.security.headers);
      return;
    }
  }
  GUniquePtr<GError> error(g_error_new(asset_error_quark(), 404, "asset not found: %s", path ? path : ""));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

}  // namespace

void register_asset_protocol(AppState& state, WebKitWebContext* context) {
  std::string scheme(ASSET_SCHEME);
  // The AppState goes in as raw handler data with no destroy function, so it must outlive the
  // context.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_asset_request, &state, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace shell
