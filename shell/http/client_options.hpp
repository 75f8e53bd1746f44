// How a BlockingClient behaves: limits, identity and whom it trusts.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace shell::http {

inline constexpr std::string_view DEFAULT_USER_AGENT = "shell-http/0.1";

// Verify servers against the system's store: the file in SSL_CERT_FILE and the
// hashed roots ("89abcdef.0") of the directories in SSL_CERT_DIR (separated by
// ':'), each defaulting to Debian's /etc/ssl/certs/ca-certificates.crt and
// /etc/ssl/certs. A file that cannot be read, or a certificate that does not
// parse, is skipped as OpenSSL skips it. Read once, at the client's first https
// address; a store that gave no root fails that client's https requests.
struct SystemStore {};

// Verify servers against these PEM roots only; the system's store is not consulted.
// The text is not copied (the program's roots are compiled in, and most clients
// never ask an https address): it must outlive every client made with it.
struct PemRoots {
  std::string_view pem;
};

using TrustRoots = std::variant<SystemStore, PemRoots>;

struct ClientOptions {
  // Limit of one request, counted from its start and spanning every redirect.
  // It bounds everything after a connection is made (TLS handshake, request,
  // answer); it never cuts the lookup-and-connect phase short, but a connection
  // that completes after it has passed fails at once. Empty: no overall limit.
  std::optional<std::chrono::milliseconds> overall_timeout;
  // Limit of looking up the host and connecting, per connection made.
  std::chrono::milliseconds connect_timeout{30'000};
  // Limit of one wait on the server once connected (the TLS handshake, the
  // answer's head, each read of its body): a slow link that keeps sending
  // bytes is served, one that goes silent this long fails. Empty: no limit.
  std::optional<std::chrono::milliseconds> idle_timeout;
  // Largest body accepted; a longer one fails with ErrorKind::too_large as soon
  // as it goes past. Empty: no limit.
  std::optional<std::size_t> body_limit;
  // Redirects (301, 302, 303, 307, 308 with a location) followed in a row; one
  // more redirect answer fails the request with ErrorKind::redirects.
  int max_redirects = 4;
  // Ask for https addresses only: the first and every redirect target. Any other
  // fails the request with ErrorKind::insecure before it is sent.
  bool https_only = false;
  std::string user_agent{DEFAULT_USER_AGENT};
  TrustRoots trust = SystemStore{};
};

}  // namespace shell::http
