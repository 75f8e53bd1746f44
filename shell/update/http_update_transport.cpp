#include "shell/update/http_update_transport.hpp"

namespace shell::update {

HttpUpdateTransport::HttpUpdateTransport(std::string user_agent, bool allow_http)
    : user_agent_(std::move(user_agent)), allow_http_(allow_http) {}

Result<HttpResponse> HttpUpdateTransport::get(const std::string& url, const HttpHeaders& headers,
                                              std::optional<std::size_t> body_limit) {
  if (!client_) {
    http::ClientOptions options;
    options.user_agent = user_agent_;
    options.trust = http::SystemStore{};
    options.https_only = !allow_http_;
    auto client = http::BlockingClient::create(std::move(options));
    if (!client) return std::unexpected(client.error());
    client_.emplace(std::move(*client));
  }
  auto response = client_->get(url, headers, body_limit);
  if (!response) return fail(response.error().message);
  return HttpResponse{.status = response->status, .body = std::move(response->body)};
}

}  // namespace shell::update
