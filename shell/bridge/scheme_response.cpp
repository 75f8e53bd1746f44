/*
 * Builds a WebKit scheme response from an in-memory copy of the body, with its length given up
 * front. It then sets status, content type and any headers before finishing the request.
 */
#include "shell/bridge/scheme_response.hpp"

#include "shell/base/gobject_ptr.hpp"

namespace shell {

void finish_with_body(WebKitURISchemeRequest* request, std::span<const std::byte> body, const char* content_type,
                      const std::map<std::string, std::string>& headers, std::optional<SchemeStatus> status) {
  // g_bytes_new copies the bytes, so the caller's span need only live until this call returns.
  GUniquePtr<GBytes> bytes(g_bytes_new(body.data(), body.size()));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), gint64(body.size())));
  if (status) webkit_uri_scheme_response_set_status(response.get(), status->code, status->reason);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  if (!headers.empty()) {
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);  // takes the headers
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace shell
