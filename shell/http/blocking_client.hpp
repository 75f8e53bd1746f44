// A blocking HTTP client on libsoup that keeps its connections alive between
// requests.
//
// What every request does: GET only, over HTTP/1.1 (TLS offers no other
// protocol by ALPN); headers Host, User-Agent (the options'),
// Accept "*/*" and Accept-Encoding "gzip" unless the caller gives its own of the
// same name; the chunked coding undone, and a gzip content coding when it is the
// only one (the client asks for gzip alone: a body in any other coding is handed
// over as it came); no proxy (environment variables ignored), no cookie store,
// no credentials (no .netrc), only http and https (only https when https_only).
// Redirects: only 301, 302, 303, 307 and 308 with a Location header are
// followed; any other 3xx, and a redirect without Location, is the answer.
// Every status is an answer; the caller judges it. A request whose kept-alive
// connection turns out to have been closed by the server before any answer is
// sent once more on a new connection (libsoup's rule for reused connections).
// TLS roots are loaded at the first https address, so a client that speaks
// plain http alone loads no TLS stack.
//
// Threads: a client is used by one thread at a time (it may be handed to another
// thread between calls); get() blocks the calling thread until the answer is in
// or the request failed, running the client's own main context meanwhile.
// Different clients are independent. No callbacks reach the caller.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "shell/base/error.hpp"
#include "shell/http/client_options.hpp"
#include "shell/http/response.hpp"

namespace shell::http {

// Where get_into() hands an answer's body as it arrives. Called on the thread
// that called get_into(), from inside it.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // The answer's status and headers (not a followed redirect's): true to have
  // its body through write(); false leaves it unread and drops its connection.
  virtual bool wants_body(const Response& head) = 0;
  // The next bytes of the body; an error stops the request with ErrorKind::sink.
  virtual Result<void> write(std::string_view bytes) = 0;
};

class BlockingClient {
 public:
  // Fails only when no session can be made or the given roots are empty.
  static Result<BlockingClient> create(ClientOptions options);

  BlockingClient(BlockingClient&&) noexcept;
  BlockingClient& operator=(BlockingClient&&) noexcept;
  BlockingClient(const BlockingClient&) = delete;
  BlockingClient& operator=(const BlockingClient&) = delete;
  ~BlockingClient();

  // One GET of an absolute http or https address, with extra request headers
  // (a header given here replaces a default of the same name). `body_limit`
  // tightens the client's limit for this request alone.
  GetResult get(std::string_view url, std::span<const Header> headers = {},
                std::optional<std::size_t> body_limit = std::nullopt);

  // The same GET, its answer's body handed to `sink` as it came instead of
  // being collected (Response::body stays empty): a content coding is neither
  // asked for ("Accept-Encoding: identity" unless the caller gives its own)
  // nor undone. `body_limit` bounds the bytes handed over, as for get().
  GetResult get_into(std::string_view url, std::span<const Header> headers, BodySink& sink,
                     std::optional<std::size_t> body_limit = std::nullopt);

  const ClientOptions& options() const;

  struct State;

 private:
  GetResult request(std::string_view url, std::span<const Header> headers, std::optional<std::size_t> body_limit,
                    BodySink* sink);
  explicit BlockingClient(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace shell::http
