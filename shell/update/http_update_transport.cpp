/*
 * Implements the updater's transport on the shell's blocking HTTP client, which is made on the
 * first request from the options given to the constructor. get returns the status and the body.
 * download streams the body through WriterSink to the caller's writer, passing along the announced
 * Content-Length, and returns only the status.
 */
#include "shell/update/http_update_transport.hpp"

#include <charconv>

namespace shell::update {

namespace {

std::optional<std::uint64_t> content_length(const http::Response& head) {
  const auto text = head.header("content-length");
  if (!text) return std::nullopt;
  std::uint64_t length = 0;
  // The end check needs the whole text to be the number, so "1234 " fails. A missing or unparsable
  // header gives nullopt, which means the length is unknown.
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), length);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return length;
}

// Hands a 2xx body to the updater's writer; other answers keep theirs unread.
class WriterSink final : public http::BodySink {
 public:
  explicit WriterSink(const BodyWriter& write) : write_(write) {}
  // The length is recorded for any status, but only a 2xx body is passed on to the writer.
  bool wants_body(const http::Response& head) override {
    length_ = content_length(head);
    return head.status >= 200 && head.status <= 299;
  }
  Result<void> write(std::string_view bytes) override { return write_(bytes, length_); }

 private:
  // Held by reference: in download the sink lives on the stack only for the duration of the call.
  const BodyWriter& write_;
  std::optional<std::uint64_t> length_;
};

}  // namespace

HttpUpdateTransport::HttpUpdateTransport(std::string user_agent, bool allow_http, TransportLimits limits)
    : user_agent_(std::move(user_agent)), allow_http_(allow_http), limits_(limits) {}

// A failed creation leaves client_ empty, so the next request tries again.
Result<http::BlockingClient*> HttpUpdateTransport::client() {
  if (!client_) {
    http::ClientOptions options;
    options.user_agent = user_agent_;
    options.trust = http::SystemStore{};
    options.https_only = !allow_http_;
    options.connect_timeout = limits_.connect;
    options.idle_timeout = limits_.without_progress;
    auto client = http::BlockingClient::create(std::move(options));
    if (!client) return std::unexpected(client.error());
    client_.emplace(std::move(*client));
  }
  return &*client_;
}

Result<HttpResponse> HttpUpdateTransport::get(const std::string& url, const HttpHeaders& headers,
                                              std::optional<std::size_t> body_limit) {
  auto made = client();
  if (!made) return std::unexpected(made.error());
  auto response = (*made)->get(url, headers, body_limit);
  if (!response) return fail(response.error().message);
  return HttpResponse{.status = response->status, .body = std::move(response->body)};
}

Result<long> HttpUpdateTransport::download(const std::string& url, const HttpHeaders& headers, std::size_t body_limit,
                                           const BodyWriter& write) {
  auto made = client();
  if (!made) return std::unexpected(made.error());
  WriterSink sink(write);
  auto response = (*made)->get_into(url, headers, sink, body_limit);
  if (!response) return fail(response.error().message);
  // A status outside 2xx is returned here with its body unread; the caller decides what it means.
  return response->status;
}

}  // namespace shell::update
