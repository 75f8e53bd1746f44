#include "shell/bridge/asset_protocol.hpp"

#include <webkit2/webkit2.h>

#include <string>

#include "shell/app/app_state.hpp"
#include "shell/assets/asset_keys.hpp"
#include "shell/assets/asset_provider.hpp"
#include "shell/base/gobject_ptr.hpp"

namespace shell {
namespace {

GQuark asset_error_quark() { return g_quark_from_static_string("shell-asset-protocol-error"); }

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
    for (const auto& key : asset_candidate_keys(path ? path : "")) {
      auto content = state->context.assets->get(key);
      if (!content) continue;
      GUniquePtr<GBytes> bytes(g_bytes_new(content->data(), content->size()));
      GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
      GObjectPtr<WebKitURISchemeResponse> response(
          webkit_uri_scheme_response_new(stream.get(), gint64(content->size())));
      std::string mime = mime_type_for(key);
      webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
      if (!state->context.config.app_settings.security.headers.empty()) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : state->context.config.app_settings.security.headers)
          soup_message_headers_append(headers, name.c_str(), value.c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
      }
      webkit_uri_scheme_request_finish_with_response(request, response.get());
      return;
    }
  }
  GUniquePtr<GError> error(g_error_new(asset_error_quark(), 404, "asset not found: %s", path ? path : ""));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

}  // namespace

void register_asset_protocol(AppState& state, WebKitWebContext* context) {
  std::string scheme(ASSET_SCHEME);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_asset_request, &state, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace shell
