#include "shell/http/blocking_client.hpp"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "shell/http/gzip_decoder.hpp"

namespace shell::http {

namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};

bool curl_ready() {
  // Process-wide set-up, once; later calls only read the outcome.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

constexpr std::string_view SYSTEM_CA_FILE = "/etc/ssl/certs/ca-certificates.crt";
constexpr std::string_view SYSTEM_CA_DIR = "/etc/ssl/certs";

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

long parse_status(std::string_view status_line) {
  // "HTTP/1.1 200 OK": the three digits after the first space.
  const auto space = status_line.find(' ');
  if (space == std::string_view::npos) return 0;
  long status = 0;
  int digits = 0;
  for (auto i = space + 1; i < status_line.size() && digits < 3; ++i, ++digits) {
    const char c = status_line[i];
    if (c < '0' || c > '9') return 0;
    status = status * 10 + (c - '0');
  }
  return digits == 3 ? status : 0;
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

std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // The same leniency libcurl applies to a Location it follows itself.
  if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK) {
    return std::nullopt;
  }
  char* raw = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &raw, 0) != CURLUE_OK) return std::nullopt;
  std::unique_ptr<char, CurlStringDeleter> text(raw);
  return std::string(text.get());
}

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
    case ErrorKind::other: return "other";
  }
  return "other";
}

// What one exchange (one request and its answer, before any redirect) gathers.
struct Exchange {
  long status = 0;
  bool headers_done = false;
  std::vector<Header> headers;
  std::optional<std::string> location;
  bool discard_body = false;  // a redirect that will be followed: its body is of no use
  std::optional<GzipDecoder> gzip;  // set when the body comes in gzip alone
  std::string body;
  bool too_large = false;
  bool broken_coding = false;
  bool timed_out = false;
  bool connected = false;               // libcurl is about to send the request
  std::vector<curl_socket_t> sockets;   // opened for this exchange, still open
};

struct BlockingClient::State {
  ClientOptions options;
  std::optional<Clock::time_point> deadline;
  std::optional<std::size_t> body_limit;  // this request's: the client's, or tighter
  // Declared before the handles: closing pooled connections when the handles go
  // calls back into it.
  Exchange exchange;
  char error_text[CURL_ERROR_SIZE] = {};
  std::unique_ptr<CURLM, MultiDeleter> multi;
  std::unique_ptr<CURL, EasyDeleter> easy;

  bool past_deadline() const { return deadline && Clock::now() >= *deadline; }

  // True once a connection for this exchange exists: a new socket whose
  // connect completed (even while TLS is still being negotiated on it), or a
  // reused one that libcurl is sending on.
  bool connection_made() const {
    if (exchange.connected) return true;
    for (const curl_socket_t fd : exchange.sockets) {
      sockaddr_storage peer{};
      socklen_t length = sizeof peer;
      if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) return true;
    }
    return false;
  }
};

namespace {

using State = BlockingClient::State;

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& exchange = static_cast<State*>(user)->exchange;
  const size_t length = size * count;
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    // A new answer (after an interim 1xx, too): forget the previous headers.
    exchange.status = parse_status(line);
    exchange.headers.clear();
    exchange.location.reset();
    exchange.headers_done = false;
    return length;
  }
  if (exchange.headers_done) return length;  // trailers
  const std::string_view content = trim(line);
  if (content.empty()) {
    if (exchange.status >= 200) {
      exchange.headers_done = true;
      exchange.discard_body = is_followed_redirect(exchange.status) && exchange.location.has_value();
      if (!exchange.discard_body && is_gzip_alone(exchange.headers)) exchange.gzip.emplace();
    }
    return length;
  }
  if (line.front() == ' ' || line.front() == '\t') {
    // Obsolete line folding: part of the previous value.
    if (!exchange.headers.empty()) exchange.headers.back().second.append(" ").append(content);
    return length;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  std::string name = lower(trim(line.substr(0, colon)));
  std::string value(trim(line.substr(colon + 1)));
  if (name == "location" && !exchange.location) exchange.location = value;
  exchange.headers.emplace_back(std::move(name), std::move(value));
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<State*>(user);
  auto& exchange = state->exchange;
  const size_t length = size * count;
  if (exchange.discard_body) return length;
  const auto& limit = state->body_limit;
  if (exchange.gzip) {
    switch (exchange.gzip->feed({data, length}, exchange.body, limit)) {
      case GzipDecoder::Outcome::ok: return length;
      case GzipDecoder::Outcome::too_large: exchange.too_large = true; return 0;
      case GzipDecoder::Outcome::broken: exchange.broken_coding = true; return 0;
    }
  }
  if (limit && exchange.body.size() + length > *limit) {
    exchange.too_large = true;
    return 0;  // anything but `length` stops the transfer
  }
  exchange.body.append(data, length);
  return length;
}

int on_request_ready(void* user, char*, char*, int, int) {
  auto* state = static_cast<State*>(user);
  state->exchange.connected = true;
  if (state->past_deadline()) {
    // A connection that came too late: fail before anything is sent.
    state->exchange.timed_out = true;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

curl_socket_t on_open_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
  const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd < 0) return CURL_SOCKET_BAD;
  static_cast<State*>(user)->exchange.sockets.push_back(fd);
  return fd;
}

int on_close_socket(void* user, curl_socket_t fd) {
  std::erase(static_cast<State*>(user)->exchange.sockets, fd);
  return ::close(fd);
}

TransportError classify(CURLcode code, const State& state) {
  const auto& options = state.options;
  if (state.exchange.timed_out) {
    return {ErrorKind::timeout,
            "the request took longer than " + std::to_string(options.overall_timeout.value_or(std::chrono::milliseconds{}).count()) + " ms"};
  }
  if (state.exchange.too_large) {
    return {ErrorKind::too_large, "the body is longer than " + std::to_string(state.body_limit.value_or(0)) + " bytes"};
  }
  if (state.exchange.broken_coding) return {ErrorKind::read, "the body's gzip coding is broken"};
  std::string message = state.error_text[0] != '\0' ? std::string(state.error_text) : curl_easy_strerror(code);
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return {ErrorKind::lookup, std::move(message)};
    case CURLE_COULDNT_CONNECT:
      return {ErrorKind::connect, std::move(message)};
    case CURLE_OPERATION_TIMEDOUT:
      return {ErrorKind::timeout, std::move(message)};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
      return {ErrorKind::tls, std::move(message)};
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
      return {ErrorKind::read, std::move(message)};
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_HTTP_RETURNED_ERROR:
      return {ErrorKind::protocol, std::move(message)};
    default:
      return {ErrorKind::other, std::move(message)};
  }
}

// Runs one exchange on the multi handle, enforcing the overall deadline: it is
// checked whenever libcurl hands back control, but only acted upon once a
// connection exists, so the lookup-and-connect phase keeps its own limit.
std::optional<TransportError> run_exchange(State& state, const std::string& url) {
  state.exchange = Exchange{};
  state.error_text[0] = '\0';
  CURL* easy = state.easy.get();
  CURLM* multi = state.multi.get();
  if (curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) != CURLE_OK) {
    return TransportError{ErrorKind::other, "the address is too long or not accepted"};
  }
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
    return TransportError{ErrorKind::other, "the transfer could not be started"};
  }
  std::optional<CURLcode> result;
  std::optional<TransportError> failure;
  while (!result) {
    int running = 0;
    if (const CURLMcode code = curl_multi_perform(multi, &running); code != CURLM_OK) {
      failure = TransportError{ErrorKind::other, curl_multi_strerror(code)};
      break;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
    }
    if (result) break;
    if (running == 0) {
      result = CURLE_GOT_NOTHING;
      break;
    }
    int wait_ms = 1000;
    if (state.deadline) {
      const auto now = Clock::now();
      if (now >= *state.deadline) {
        if (state.connection_made()) {
          state.exchange.timed_out = true;
          break;
        }
      } else {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*state.deadline - now).count();
        wait_ms = int(std::clamp<long long>(left, 1, wait_ms));
      }
    }
    if (const CURLMcode code = curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr); code != CURLM_OK) {
      failure = TransportError{ErrorKind::other, curl_multi_strerror(code)};
      break;
    }
  }
  // Removing an unfinished transfer closes its connection; a finished one goes
  // back to the pool.
  curl_multi_remove_handle(multi, easy);
  if (failure) return failure;
  if (state.exchange.timed_out || !result || *result != CURLE_OK) return classify(result.value_or(CURLE_OK), state);
  if (state.exchange.gzip && !state.exchange.gzip->complete()) {
    return TransportError{ErrorKind::read, "the body's gzip coding ends before its last member does"};
  }
  return std::nullopt;
}

class HeaderListGuard {
 public:
  HeaderListGuard(CURL* easy, curl_slist* list) : easy_(easy), list_(list) {
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, list_.get());
  }
  ~HeaderListGuard() { curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, nullptr); }
  HeaderListGuard(const HeaderListGuard&) = delete;
  HeaderListGuard& operator=(const HeaderListGuard&) = delete;

 private:
  CURL* easy_;
  std::unique_ptr<curl_slist, SlistDeleter> list_;
};

std::string env_or(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::string(fallback);
}

}  // namespace

Result<BlockingClient> BlockingClient::create(ClientOptions options) {
  if (!curl_ready()) return fail("libcurl could not be initialised");
  if (const auto* roots = std::get_if<PemRoots>(&options.trust); roots && roots->pem.empty()) {
    return fail("no trusted root certificates were given");
  }
  auto state = std::make_unique<State>();
  state->options = std::move(options);
  state->multi.reset(curl_multi_init());
  state->easy.reset(curl_easy_init());
  if (!state->multi || !state->easy) return fail("libcurl could not make a transfer handle");
  const ClientOptions& o = state->options;
  CURL* easy = state->easy.get();
  State* self = state.get();

  bool ok = curl_multi_setopt(state->multi.get(), CURLMOPT_MAXCONNECTS, o.max_idle_connections) == CURLM_OK;
  auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, self->error_text);
  // Checked again here for https_only clients, so that a slip in get() cannot reach plain http.
  set(CURLOPT_PROTOCOLS_STR, o.https_only ? "https" : "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, o.https_only ? "https" : "http,https");
  set(CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed here, for the chosen statuses only
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  // The content coding is undone here (gzip only), not by libcurl, which would
  // undo whatever it knows and fail on what it does not.
  set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  set(CURLOPT_USERAGENT, o.user_agent.c_str());
  set(CURLOPT_PROXY, "");  // "" also overrides http_proxy and friends
  set(CURLOPT_NOPROXY, "*");
  set(CURLOPT_NETRC, long(CURL_NETRC_IGNORED));
  set(CURLOPT_CONNECTTIMEOUT_MS, long(o.connect_timeout.count()));
  set(CURLOPT_TIMEOUT_MS, 0L);  // the overall limit is enforced in run_exchange
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (const auto* roots = std::get_if<PemRoots>(&o.trust)) {
    curl_blob blob{const_cast<char*>(roots->pem.data()), roots->pem.size(), CURL_BLOB_COPY};
    set(CURLOPT_CAINFO_BLOB, &blob);
    // Drop libcurl's built-in file and directory so that only the blob counts.
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  } else {
    const std::string file = env_or("SSL_CERT_FILE", SYSTEM_CA_FILE);
    const std::string dir = env_or("SSL_CERT_DIR", SYSTEM_CA_DIR);
    set(CURLOPT_CAINFO, file.c_str());  // libcurl copies option strings
    set(CURLOPT_CAPATH, dir.c_str());
  }
  set(CURLOPT_HEADERFUNCTION, &on_header);
  set(CURLOPT_HEADERDATA, static_cast<void*>(self));
  set(CURLOPT_WRITEFUNCTION, &on_body);
  set(CURLOPT_WRITEDATA, static_cast<void*>(self));
  set(CURLOPT_PREREQFUNCTION, &on_request_ready);
  set(CURLOPT_PREREQDATA, static_cast<void*>(self));
  set(CURLOPT_OPENSOCKETFUNCTION, &on_open_socket);
  set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(self));
  set(CURLOPT_CLOSESOCKETFUNCTION, &on_close_socket);
  set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(self));
  if (!ok) return fail("libcurl refused an option of the HTTP client");
  return BlockingClient(std::move(state));
}

BlockingClient::BlockingClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
BlockingClient::BlockingClient(BlockingClient&&) noexcept = default;
BlockingClient& BlockingClient::operator=(BlockingClient&&) noexcept = default;
BlockingClient::~BlockingClient() = default;

const ClientOptions& BlockingClient::options() const { return state_->options; }

GetResult BlockingClient::get(std::string_view url, std::span<const Header> headers,
                              std::optional<std::size_t> body_limit) {
  State& state = *state_;
  if (state.options.https_only && !is_https(url)) {
    return std::unexpected(TransportError{ErrorKind::insecure, "the address `" + std::string(url) + "` is not https"});
  }
  state.deadline.reset();
  if (state.options.overall_timeout) state.deadline = Clock::now() + *state.options.overall_timeout;
  state.body_limit = state.options.body_limit;
  if (body_limit && (!state.body_limit || *body_limit < *state.body_limit)) state.body_limit = body_limit;

  std::vector<std::string> lines;
  for (const auto& [name, value] : headers) {
    // Refuse what would smuggle extra lines into the request.
    if (!is_token(name) || !is_field_value(value)) {
      return std::unexpected(TransportError{ErrorKind::other, "invalid request header: " + name});
    }
    // "Name;" is libcurl's way of sending a header with an empty value.
    lines.push_back(value.empty() ? name + ";" : name + ": " + value);
  }
  // Our own Accept-Encoding, not libcurl's: libcurl would also undo codings we did not ask for.
  if (!has_header(headers, "Accept-Encoding")) lines.emplace_back("Accept-Encoding: gzip");
  curl_slist* list = nullptr;
  for (const auto& line : lines) {
    curl_slist* longer = curl_slist_append(list, line.c_str());
    if (!longer) {
      curl_slist_free_all(list);
      return std::unexpected(TransportError{ErrorKind::other, "out of memory"});
    }
    list = longer;
  }
  const HeaderListGuard guard(state.easy.get(), list);

  std::string current(url);
  for (int followed = 0;; ++followed) {
    if (auto failure = run_exchange(state, current)) return std::unexpected(std::move(*failure));
    long status = 0;
    curl_easy_getinfo(state.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    Exchange& exchange = state.exchange;
    if (is_followed_redirect(status) && exchange.location) {
      if (followed == state.options.max_redirects) {
        return std::unexpected(TransportError{
            ErrorKind::redirects, "more than " + std::to_string(state.options.max_redirects) + " redirects in a row"});
      }
      auto next = resolve_location(current, *exchange.location);
      if (!next) return std::unexpected(TransportError{ErrorKind::protocol, "unusable redirect location: " + *exchange.location});
      if (state.options.https_only && !is_https(*next)) {
        return std::unexpected(TransportError{ErrorKind::insecure, "the redirect to `" + *next + "` leaves https"});
      }
      current = std::move(*next);
      continue;
    }
    return Response{status, std::move(exchange.headers), std::move(exchange.body), std::move(current)};
  }
}

}  // namespace shell::http
