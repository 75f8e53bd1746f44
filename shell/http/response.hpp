// What a blocking GET gives back: an answer, or a transport error that says
// which stage failed. Plain values; any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell::http {

// A header as (name, value). Request headers keep the caller's spelling;
// answer headers carry lower-case names.
using Header = std::pair<std::string, std::string>;

struct Response {
  long status = 0;
  std::vector<Header> headers;  // names lower-case, values trimmed; one name's headers in arrival order
  // After the chunked transfer coding is undone, and a gzip content coding when
  // gzip is the only coding; any other content coding is left as it came.
  std::string body;
  // The address that gave this answer: the one asked, or after redirects the
  // last target, without any user name or password it carried.
  std::string url;

  // The first header of that name (give it in lower case), if any.
  std::optional<std::string_view> header(std::string_view lower_name) const;
};

enum class ErrorKind {
  lookup,     // the host name could not be resolved
  connect,    // no connection could be made
  tls,        // handshake or certificate verification failed
  timeout,    // the connect limit, the limit without progress or the overall limit was reached
  redirects,  // more redirects in a row than allowed
  too_large,  // the body went past the client's limit
  read,       // the answer broke off or its coding was broken
  protocol,   // the answer was not HTTP/1.x, or a redirect pointed nowhere usable
  insecure,   // an https-only client was to ask a plain address (first or redirect)
  sink,       // the caller's body sink refused the bytes
  other,
};

std::string_view to_string(ErrorKind kind);

struct TransportError {
  ErrorKind kind = ErrorKind::other;
  std::string message;
};

using GetResult = std::expected<Response, TransportError>;

}  // namespace shell::http
