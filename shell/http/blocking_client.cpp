#include "shell/http/blocking_client.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <span>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/base/gobject_ptr.hpp"
#include "shell/http/gzip_decoder.hpp"
#include "shell/http/trust_database.hpp"
#include "shell/url/url.hpp"

namespace shell::http {

namespace {

using Clock = std::chrono::steady_clock;

// A followed redirect's body is read to its end so that its connection can be
// used again, but only this far: past it the connection is dropped instead.
constexpr std::size_t REDIRECT_BODY_DRAIN_LIMIT = 64 * 1024;
constexpr std::size_t READ_CHUNK = 16 * 1024;

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view space = " \t\r\n";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); });
  return out;
}

bool is_token(std::string_view name) {
  if (name.empty()) return false;
  constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return std::ranges::all_of(name, [&](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           extra.find(char(c)) != std::string_view::npos;
  });
}

bool is_field_value(std::string_view value) {
  return std::ranges::none_of(value, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lower(a) == lower(b);
}

bool is_https(std::string_view url) { return url.size() >= 8 && equals_ignoring_case(url.substr(0, 8), "https://"); }

// The codings named by every Content-Encoding header, in order, "identity" left out.
std::vector<std::string> content_codings(const std::vector<Header>& headers) {
  std::vector<std::string> codings;
  for (const auto& [name, value] : headers) {
    if (name != "content-encoding") continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      std::string coding = lower(trim(rest.substr(0, comma)));
      if (!coding.empty() && coding != "identity") codings.push_back(std::move(coding));
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
  }
  return codings;
}

// Only a body in gzip alone is decoded; a stack of codings, or one we did not
// ask for, reaches the caller untouched.
bool is_gzip_alone(const std::vector<Header>& headers) {
  const auto codings = content_codings(headers);
  return codings.size() == 1 && (codings[0] == "gzip" || codings[0] == "x-gzip");
}

bool has_header(std::span<const Header> headers, std::string_view name) {
  return std::ranges::any_of(headers, [&](const Header& header) { return equals_ignoring_case(header.first, name); });
}

// An absolute http(s) address as the URL standard reads it (the leniency a
// browser shows a Location header), without the user name and password that
// a redirect may carry (they are never offered, nor handed back), or nothing.
std::optional<shell::url::Url> redirect_address(std::string_view input, const shell::url::Url& base) {
  auto parsed = shell::url::parse(input, &base);
  if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) return std::nullopt;
  parsed->set_username("");
  parsed->set_password("");
  return std::move(*parsed);
}

TransportError failure(ErrorKind kind, std::string message) { return {kind, std::move(message)}; }

std::expected<GUniquePtr<GUri>, TransportError> parse_uri(const std::string& href) {
  GErrorPtr error;
  GUniquePtr<GUri> uri(g_uri_parse(href.c_str(), GUriFlags(SOUP_HTTP_URI_FLAGS), error.out()));
  if (!uri) return std::unexpected(failure(ErrorKind::other, "the address is not accepted: " + error.message()));
  return uri;
}

// The client's own main context is the calling thread's default while it works,
// so that libsoup's callbacks and timers run only inside get().
class ThreadDefaultContext {
 public:
  explicit ThreadDefaultContext(GMainContext* context) : context_(context) { g_main_context_push_thread_default(context_); }
  ~ThreadDefaultContext() { g_main_context_pop_thread_default(context_); }
  ThreadDefaultContext(const ThreadDefaultContext&) = delete;
  ThreadDefaultContext& operator=(const ThreadDefaultContext&) = delete;

 private:
  GMainContext* context_;
};

// A timeout source on a context, removed when it goes out of scope.
class Timer {
 public:
  Timer() = default;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { stop(); }

  template <typename Callback>
  void start(GMainContext* context, std::chrono::milliseconds delay, Callback* callback) {
    stop();
    source_.reset(g_timeout_source_new(guint(std::max<long long>(delay.count(), 0))));
    g_source_set_callback(
        source_.get(),
        [](gpointer data) -> gboolean {
          (*static_cast<Callback*>(data))();
          return G_SOURCE_REMOVE;
        },
        callback, nullptr);
    g_source_attach(source_.get(), context);
  }
  void stop() {
    if (!source_) return;
    g_source_destroy(source_.get());
    source_.reset();
  }
  bool running() const { return source_ != nullptr; }

 private:
  GUniquePtr<GSource> source_;
};

// Requires TLS's close alert on a connection while it lives.
class CloseAlertRequired {
 public:
  explicit CloseAlertRequired(GObjectPtr<GTlsConnection> connection) : connection_(std::move(connection)) {
    if (connection_) g_tls_connection_set_require_close_notify(connection_.get(), TRUE);
  }
  ~CloseAlertRequired() {
    if (connection_) g_tls_connection_set_require_close_notify(connection_.get(), FALSE);
  }
  CloseAlertRequired(const CloseAlertRequired&) = delete;
  CloseAlertRequired& operator=(const CloseAlertRequired&) = delete;

 private:
  GObjectPtr<GTlsConnection> connection_;
};

}  // namespace

std::optional<std::string_view> Response::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers) {
    if (name == lower_name) return value;
  }
  return std::nullopt;
}

std::string_view to_string(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::lookup: return "lookup";
    case ErrorKind::connect: return "connect";
    case ErrorKind::tls: return "tls";
    case ErrorKind::timeout: return "timeout";
    case ErrorKind::redirects: return "redirects";
    case ErrorKind::too_large: return "too large";
    case ErrorKind::read: return "read";
    case ErrorKind::protocol: return "protocol";
    case ErrorKind::insecure: return "insecure";
    case ErrorKind::sink: return "sink";
    case ErrorKind::other: return "other";
  }
  return "other";
}

struct BlockingClient::State {
  ClientOptions options;
  GUniquePtr<GMainContext> context;
  // The roots, or why there are none, set at the first https address; declared
  // before the session so that they outlive it.
  std::optional<Result<TrustDatabase>> trust;
  GObjectPtr<SoupSession> session;
  // A poll asks one address again and again: its parsed forms are kept.
  struct ParsedAddress {
    std::string asked;     // as the caller gave it
    shell::url::Url url;   // as the URL standard reads it, without its fragment
    std::string href;      // that reading, serialized
    GUniquePtr<GUri> uri;  // built from that serialization, as libsoup takes it
  };
  std::optional<ParsedAddress> last_address;
  // The TLS layer of each connection libsoup still holds, by its connection id;
  // held weakly, so that a dropped connection goes when libsoup lets it go.
  std::map<guint64, GUniquePtr<GWeakRef>> tls_connections;

  void remember_tls(guint64 id, GTlsConnection* connection) {
    std::erase_if(tls_connections, [](const auto& entry) { return !GObjectPtr<GObject>::adopt(G_OBJECT(g_weak_ref_get(entry.second.get()))); });
    GUniquePtr<GWeakRef> ref(g_new0(GWeakRef, 1));
    g_weak_ref_init(ref.get(), connection);
    tls_connections[id] = std::move(ref);
  }
  GObjectPtr<GTlsConnection> tls_of(guint64 id) const {
    const auto found = tls_connections.find(id);
    if (found == tls_connections.end()) return GObjectPtr<GTlsConnection>::adopt(nullptr);
    return GObjectPtr<GTlsConnection>::adopt(static_cast<GTlsConnection*>(g_weak_ref_get(found->second.get())));
  }
  std::unique_ptr<char[]> read_buffer = std::make_unique<char[]>(READ_CHUNK);
};

namespace {

using State = BlockingClient::State;

// One request and its answer, before any redirect.
class Exchange {
 public:
  // `sink`, when given, takes the answer's body in place of Outcome::body.
  Exchange(State& state, std::optional<Clock::time_point> deadline, std::optional<std::size_t> body_limit,
           BodySink* sink)
      : state_(state), deadline_(deadline), body_limit_(body_limit), sink_(sink), cancellable_(g_cancellable_new()) {}
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;
  // libsoup may hold the message a while longer: no signal of it reaches a gone exchange.
  ~Exchange() {
    if (message_) g_signal_handlers_disconnect_by_data(message_.get(), this);
  }

  struct Outcome {
    long status = 0;
    std::vector<Header> headers;
    std::optional<std::string> location;  // set for a redirect that is to be followed
    std::string body;
  };

  // `address`: the href of `uri`, for the head handed to a sink.
  std::expected<Outcome, TransportError> run(GUri* uri, const std::string& address,
                                             std::span<const Header> caller_headers) {
    message_ = GObjectPtr<SoupMessage>::adopt(soup_message_new_from_uri(SOUP_METHOD_GET, uri));
    if (!message_) return std::unexpected(failure(ErrorKind::other, "the address is not accepted"));
    // Redirects are followed by get(), for the chosen statuses only.
    soup_message_add_flags(message_.get(), SOUP_MESSAGE_NO_REDIRECT);
    set_request_headers(caller_headers);
    g_signal_connect(message_.get(), "network-event", G_CALLBACK(&Exchange::on_network_event), this);
    g_signal_connect(message_.get(), "starting", G_CALLBACK(&Exchange::on_starting), this);
    // Each step of the exchange before its body is progress.
    for (const char* step : {"wrote-headers", "wrote-body", "got-informational", "got-headers"}) {
      g_signal_connect_swapped(message_.get(), step, G_CALLBACK(&Exchange::on_step), this);
    }

    if (deadline_) {
      deadline_timer_.start(state_.context.get(),
                            std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - Clock::now()), &on_deadline_);
    }

    Outcome outcome;
    GInputStream* body = send();
    if (!body) return std::unexpected(send_failure());
    GObjectPtr<GInputStream> stream = GObjectPtr<GInputStream>::adopt(body);
    outcome.status = long(soup_message_get_status(message_.get()));
    soup_message_headers_foreach(
        soup_message_get_response_headers(message_.get()),
        [](const char* name, const char* value, gpointer data) {
          static_cast<std::vector<Header>*>(data)->emplace_back(lower(name), std::string(trim(value)));
        },
        &outcome.headers);

    const bool redirect = is_followed_redirect(outcome.status);
    if (redirect) {
      for (const auto& [name, value] : outcome.headers) {
        if (name == "location") {
          outcome.location = value;
          break;
        }
      }
    }
    if (outcome.location) {
      // Only its connection matters: keep it if the body is short, else drop it.
      std::size_t drained_bytes = 0;
      const bool drained = read_body(stream.get(), [&](std::string_view bytes) {
        drained_bytes += bytes.size();
        return drained_bytes <= REDIRECT_BODY_DRAIN_LIMIT;
      });
      if (!drained) stop_quietly();
      close(stream.get());
      if (!drained && stopped_ && stopped_->kind == ErrorKind::timeout) return std::unexpected(*stopped_);
      return outcome;
    }
    // libsoup takes a TLS connection closed without its close alert for a clean
    // end, and its chunked reader takes that end for the last chunk: a server
    // that died mid-body would give a whole answer. The alert is required for
    // the body alone, so that a kept connection the server dropped while idle
    // is still tried again on a new one.
    const CloseAlertRequired alert_required(state_.tls_of(soup_message_get_connection_id(message_.get())));
    if (sink_) return read_into_sink(stream.get(), std::move(outcome), address);
    std::optional<GzipDecoder> gzip;
    if (is_gzip_alone(outcome.headers)) gzip.emplace();
    const bool read = read_body(stream.get(), [&](std::string_view bytes) { return collect(bytes, outcome.body, gzip); });
    if (!read) stop_quietly();
    close(stream.get());
    if (!read) return std::unexpected(read_failure());
    if (gzip && !gzip->complete()) {
      return std::unexpected(failure(ErrorKind::read, "the body's gzip coding ends before its last member does"));
    }
    return outcome;
  }

 private:
  void set_request_headers(std::span<const Header> caller_headers) {
    SoupMessageHeaders* headers = soup_message_get_request_headers(message_.get());
    const std::array<Header, 3> defaults = {{{"User-Agent", state_.options.user_agent},
                                              {"Accept", "*/*"},
                                              // Our own: the client undoes gzip alone, and
                                              // hands a sink the bytes as they came.
                                              {"Accept-Encoding", sink_ ? "identity" : "gzip"}}};
    for (const auto& [name, value] : defaults) {
      if (!has_header(caller_headers, name)) soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    for (const auto& [name, value] : caller_headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  }

  GInputStream* send() {
    done_ = false;
    soup_session_send_async(
        state_.session.get(), message_.get(), G_PRIORITY_DEFAULT, cancellable_.get(),
        [](GObject* session, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<Exchange*>(data);
          self->sent_ = soup_session_send_finish(SOUP_SESSION(session), result, self->error_.out());
          self->done_ = true;
        },
        this);
    start_idle_timer();
    while (!done_) g_main_context_iteration(state_.context.get(), TRUE);
    connect_timer_.stop();
    idle_timer_.stop();
    connection_made_ = true;
    return std::exchange(sent_, nullptr);
  }

  // Reads the body to its end, handing each piece to `take`; false when reading
  // fails, `take` says no or the request is stopped.
  template <typename Take>
  bool read_body(GInputStream* stream, Take&& take) {
    char* chunk = state_.read_buffer.get();
    for (;;) {
      done_ = false;
      g_input_stream_read_async(
          stream, chunk, READ_CHUNK, G_PRIORITY_DEFAULT, cancellable_.get(),
          [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* self = static_cast<Exchange*>(data);
            self->read_count_ = g_input_stream_read_finish(G_INPUT_STREAM(source), result, self->error_.out());
            self->done_ = true;
          },
          this);
      start_idle_timer();
      while (!done_) g_main_context_iteration(state_.context.get(), TRUE);
      idle_timer_.stop();
      if (read_count_ < 0) return false;
      if (read_count_ == 0) return true;
      if (!take(std::string_view(chunk, std::size_t(read_count_)))) return false;
    }
  }

  // Appends decoded body bytes to `out`, within the limit.
  bool collect(std::string_view bytes, std::string& out, std::optional<GzipDecoder>& gzip) {
    if (gzip) {
      switch (gzip->feed(bytes, out, body_limit_)) {
        case GzipDecoder::Outcome::ok: return true;
        case GzipDecoder::Outcome::too_large: stop(ErrorKind::too_large, too_large_text()); return false;
        case GzipDecoder::Outcome::broken: stop(ErrorKind::read, "the body's gzip coding is broken"); return false;
      }
    }
    if (!within_limit(out.size(), bytes.size())) return false;
    out.append(bytes);
    return true;
  }

  std::expected<Outcome, TransportError> read_into_sink(GInputStream* stream, Outcome outcome,
                                                        const std::string& address) {
    const Response head{outcome.status, outcome.headers, {}, address};
    if (!sink_->wants_body(head)) {
      stop_quietly();
      close(stream);
      return outcome;
    }
    std::size_t handed = 0;
    const bool read = read_body(stream, [&](std::string_view bytes) {
      if (!within_limit(handed, bytes.size())) return false;
      handed += bytes.size();
      if (auto written = sink_->write(bytes); !written) {
        stop(ErrorKind::sink, written.error().message);
        return false;
      }
      return true;
    });
    if (!read) stop_quietly();
    close(stream);
    if (!read) return std::unexpected(read_failure());
    return outcome;
  }

  // Closing a body that was not read to its end, with the request cancelled,
  // drops its connection instead of reading the rest.
  void close(GInputStream* stream) { g_input_stream_close(stream, cancellable_.get(), nullptr); }

  void stop(ErrorKind kind, std::string message) {
    if (!stopped_) stopped_ = failure(kind, std::move(message));
    g_cancellable_cancel(cancellable_.get());
  }
  void stop_quietly() { g_cancellable_cancel(cancellable_.get()); }

  std::string overall_limit_text() const {
    return "the request took longer than " +
           std::to_string(state_.options.overall_timeout.value_or(std::chrono::milliseconds{}).count()) + " ms";
  }
  // Whether `more` bytes after `so_far` stay within the body limit; stops the request when not.
  bool within_limit(std::size_t so_far, std::size_t more) {
    if (!body_limit_ || so_far + more <= *body_limit_) return true;
    stop(ErrorKind::too_large, too_large_text());
    return false;
  }
  std::string too_large_text() const {
    return "the body is longer than " + std::to_string(body_limit_.value_or(0)) + " bytes";
  }

  TransportError send_failure() const {
    if (stopped_) return *stopped_;
    const GError* error = error_.error;
    if (!error) return failure(ErrorKind::other, "no answer");
    std::string message = error->message;
    if (error->domain == G_RESOLVER_ERROR) return failure(ErrorKind::lookup, std::move(message));
    if (error->domain == G_TLS_ERROR) return failure(ErrorKind::tls, std::move(message));
    if (error->domain == SOUP_SESSION_ERROR) {
      return failure(error->code == SOUP_SESSION_ERROR_ENCODING ? ErrorKind::read : ErrorKind::protocol, std::move(message));
    }
    if (error->domain == G_IO_ERROR) {
      switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
          return failure(ErrorKind::connect, std::move(message));
        case G_IO_ERROR_TIMED_OUT: return failure(ErrorKind::timeout, std::move(message));
        case G_IO_ERROR_PARTIAL_INPUT:
        case G_IO_ERROR_BROKEN_PIPE:
          // The server went away before it answered.
          return failure(connection_made_ ? ErrorKind::protocol : ErrorKind::connect, std::move(message));
        default: break;
      }
    }
    return failure(ErrorKind::other, std::move(message));
  }

  TransportError read_failure() const {
    if (stopped_) return *stopped_;
    const GError* error = error_.error;
    if (!error) return failure(ErrorKind::read, "the body broke off");
    if (g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_EOF)) return failure(ErrorKind::read, error->message);
    if (error->domain == G_TLS_ERROR) return failure(ErrorKind::tls, error->message);
    return failure(ErrorKind::read, error->message);
  }

  static void on_network_event(SoupMessage* message, GSocketClientEvent event, GIOStream* connection, gpointer data) {
    auto* self = static_cast<Exchange*>(data);
    switch (event) {
      case G_SOCKET_CLIENT_TLS_HANDSHAKING:
        // libsoup also offers h2, whose streams this client's limits and
        // checks were not made for: only HTTP/1.1 is offered.
        if (G_IS_TLS_CONNECTION(connection)) {
          static constexpr const char* http1_only[] = {"http/1.1", nullptr};
          g_tls_connection_set_advertised_protocols(G_TLS_CONNECTION(connection), http1_only);
          self->state_.remember_tls(soup_message_get_connection_id(message), G_TLS_CONNECTION(connection));
        }
        self->on_progress();
        break;
      case G_SOCKET_CLIENT_TLS_HANDSHAKED:
        if (!self->peer_is_trusted(connection)) self->stop(ErrorKind::tls, "the server's certificate is not trusted");
        self->on_progress();
        break;
      case G_SOCKET_CLIENT_RESOLVING:
        // The connect phase keeps its own limit.
        self->idle_timer_.stop();
        if (!self->connect_timer_.running()) self->start_connect_timer();
        break;
      case G_SOCKET_CLIENT_CONNECTED:
        self->connect_timer_.stop();
        self->connection_made_ = true;
        // A connection that came too late: fail before anything is sent on it.
        if (self->deadline_passed_) self->stop(ErrorKind::timeout, self->overall_limit_text());
        self->start_idle_timer();
        break;
      default: break;
    }
  }

  // Emitted before the request is written, on a new connection or a kept one.
  static void on_starting(SoupMessage* message, gpointer data) {
    auto* self = static_cast<Exchange*>(data);
    // libsoup asks for keep-alive explicitly, for HTTP/1.0 servers; on HTTP/1.1
    // it is the default, and the request carries only the headers we chose.
    soup_message_headers_remove(soup_message_get_request_headers(message), "Connection");
    self->connection_made_ = true;
    if (self->deadline_passed_) self->stop(ErrorKind::timeout, self->overall_limit_text());
    self->start_idle_timer();
  }

  static void on_step(Exchange* self) { self->on_progress(); }
  // Restarts the limit without progress, unless the connect phase holds it off.
  void on_progress() {
    if (idle_timer_.running()) start_idle_timer();
  }

  // GIO resumes a TLS session that any client of the process made with the
  // same server, whatever roots that client trusted: every new connection's
  // certificate is judged again against this client's own roots.
  bool peer_is_trusted(GIOStream* connection) const {
    if (!G_IS_TLS_CLIENT_CONNECTION(connection) || !state_.trust || !*state_.trust) return false;
    GTlsCertificate* peer = g_tls_connection_get_peer_certificate(G_TLS_CONNECTION(connection));
    if (!peer) return false;
    GSocketConnectable* identity = g_tls_client_connection_get_server_identity(G_TLS_CLIENT_CONNECTION(connection));
    const GTlsCertificateFlags errors =
        g_tls_database_verify_chain((*state_.trust)->get(), peer, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity,
                                    nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
    return errors == 0;
  }

  void start_connect_timer() {
    connect_timer_.start(state_.context.get(), state_.options.connect_timeout, &on_connect_limit_);
  }
  void start_idle_timer() {
    if (state_.options.idle_timeout) idle_timer_.start(state_.context.get(), *state_.options.idle_timeout, &on_idle_limit_);
  }

  State& state_;
  std::optional<Clock::time_point> deadline_;
  std::optional<std::size_t> body_limit_;
  BodySink* sink_;
  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<SoupMessage> message_;
  GErrorPtr error_;
  bool done_ = false;  // the pending send or read has finished
  GInputStream* sent_ = nullptr;  // the answer's body, owned by the caller of send()
  gssize read_count_ = 0;
  bool connection_made_ = false;
  bool deadline_passed_ = false;
  std::optional<TransportError> stopped_;
  std::function<void()> on_deadline_ = [this] {
    if (connection_made_) stop(ErrorKind::timeout, overall_limit_text());
    else deadline_passed_ = true;  // the connect phase keeps its own limit
  };
  std::function<void()> on_connect_limit_ = [this] {
    stop(ErrorKind::timeout, "connecting took longer than " + std::to_string(state_.options.connect_timeout.count()) + " ms");
  };
  std::function<void()> on_idle_limit_ = [this] {
    const auto idle = state_.options.idle_timeout.value_or(std::chrono::milliseconds{});
    stop(ErrorKind::timeout, "the server sent nothing for " + std::to_string(idle.count()) + " ms");
  };
  Timer deadline_timer_;
  Timer connect_timer_;
  Timer idle_timer_;
};

}  // namespace

Result<BlockingClient> BlockingClient::create(ClientOptions options) {
  if (const auto* roots = std::get_if<PemRoots>(&options.trust); roots && roots->pem.empty()) {
    return fail("no trusted root certificates were given");
  }
  auto state = std::make_unique<State>();
  state->options = std::move(options);
  state->context.reset(g_main_context_new());
  const ThreadDefaultContext scope(state->context.get());
  // No proxy (the environment's settings are not consulted), no TLS roots until
  // an https address is asked, a socket timeout of none (the limits are ours),
  // and at most 100 connections, one per host: one request runs at a time.
  state->session = GObjectPtr<SoupSession>::adopt(soup_session_new_with_options(
      "proxy-resolver", nullptr, "timeout", 0u, "user-agent", state->options.user_agent.c_str(), "max-conns", 100,
      "max-conns-per-host", 1, nullptr));
  if (!state->session) return fail("the HTTP session could not be made");
  // No credentials are ever offered, and codings are undone here (gzip alone),
  // not by libsoup, which would also undo what we did not ask for.
  soup_session_remove_feature_by_type(state->session.get(), SOUP_TYPE_AUTH_MANAGER);
  soup_session_remove_feature_by_type(state->session.get(), SOUP_TYPE_CONTENT_DECODER);
  return BlockingClient(std::move(state));
}

BlockingClient::BlockingClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
BlockingClient::BlockingClient(BlockingClient&&) noexcept = default;
BlockingClient& BlockingClient::operator=(BlockingClient&&) noexcept = default;

BlockingClient::~BlockingClient() {
  if (!state_) return;
  // Closing the kept connections runs on the client's context.
  const ThreadDefaultContext scope(state_->context.get());
  state_->session.reset();
  while (g_main_context_iteration(state_->context.get(), FALSE)) {
  }
}

const ClientOptions& BlockingClient::options() const { return state_->options; }

GetResult BlockingClient::get(std::string_view url, std::span<const Header> headers,
                              std::optional<std::size_t> body_limit) {
  return request(url, headers, body_limit, nullptr);
}

GetResult BlockingClient::get_into(std::string_view url, std::span<const Header> headers, BodySink& sink,
                                   std::optional<std::size_t> body_limit) {
  return request(url, headers, body_limit, &sink);
}

GetResult BlockingClient::request(std::string_view url, std::span<const Header> headers,
                                  std::optional<std::size_t> body_limit, BodySink* sink) {
  State& state = *state_;
  if (state.options.https_only && !is_https(url)) {
    return std::unexpected(TransportError{ErrorKind::insecure, "the address `" + std::string(url) + "` is not https"});
  }
  for (const auto& [name, value] : headers) {
    // Refuse what would smuggle extra lines into the request.
    if (!is_token(name) || !is_field_value(value)) {
      return std::unexpected(TransportError{ErrorKind::other, "invalid request header: " + name});
    }
  }
  std::optional<Clock::time_point> deadline;
  if (state.options.overall_timeout) deadline = Clock::now() + *state.options.overall_timeout;
  std::optional<std::size_t> limit = state.options.body_limit;
  if (body_limit && (!limit || *limit > *body_limit)) limit = body_limit;

  if (!state.last_address || state.last_address->asked != url) {
    const auto first = shell::url::parse(url);
    if (!first) return std::unexpected(TransportError{ErrorKind::other, "the address `" + std::string(url) + "` is not a URL"});
    if (first->scheme() != "http" && first->scheme() != "https") {
      return std::unexpected(TransportError{ErrorKind::protocol, "only http and https addresses are asked: " + std::string(url)});
    }
    // A fragment is never sent, nor passed on to a redirect.
    shell::url::Url asked = *first;
    asked.set_fragment(std::nullopt);
    std::string href = asked.href();
    auto uri = parse_uri(href);
    if (!uri) return std::unexpected(std::move(uri.error()));
    state.last_address = State::ParsedAddress{std::string(url), std::move(asked), std::move(href), std::move(*uri)};
  }
  const ThreadDefaultContext scope(state.context.get());
  std::string current(url);
  shell::url::Url address_url = state.last_address->url;
  std::string address = state.last_address->href;
  GUniquePtr<GUri> redirect_uri;  // the address after a redirect, parsed
  for (int followed = 0;; ++followed) {
    if (address_url.scheme() == "https") {
      if (!state.trust) {
        state.trust = TrustDatabase::make(state.options.trust);
        if (*state.trust) g_object_set(state.session.get(), "tls-database", (*state.trust)->get(), nullptr);
      }
      if (!*state.trust) return std::unexpected(TransportError{ErrorKind::tls, state.trust->error().message});
    }
    Exchange exchange(state, deadline, limit, sink);
    auto outcome = exchange.run(redirect_uri ? redirect_uri.get() : state.last_address->uri.get(), address, headers);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (!outcome->location) {
      return Response{outcome->status, std::move(outcome->headers), std::move(outcome->body), std::move(current)};
    }
    if (followed == state.options.max_redirects) {
      return std::unexpected(TransportError{
          ErrorKind::redirects, "more than " + std::to_string(state.options.max_redirects) + " redirects in a row"});
    }
    auto next = redirect_address(*outcome->location, address_url);
    if (!next) return std::unexpected(TransportError{ErrorKind::protocol, "unusable redirect location: " + *outcome->location});
    next->set_fragment(std::nullopt);
    std::string next_href = next->href();
    if (state.options.https_only && next->scheme() != "https") {
      return std::unexpected(TransportError{ErrorKind::insecure, "the redirect to `" + next_href + "` leaves https"});
    }
    auto uri = parse_uri(next_href);
    if (!uri) return std::unexpected(std::move(uri.error()));
    redirect_uri = std::move(*uri);
    current = next_href;
    address = std::move(next_href);
    address_url = std::move(*next);
  }
}

}  // namespace shell::http
