// The updater's HTTP over the shell's blocking client: the system's certificate
// store, https only (every redirect included) unless plain http is allowed, and
// time limits that a slow link survives and a stalled server does not. One
// connection pool per transport; one thread at a time.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "shell/http/blocking_client.hpp"
#include "shell/update/update_transport.hpp"

namespace shell::update {

struct TransportLimits {
  // Looking up the host and connecting, per connection.
  std::chrono::milliseconds connect{30'000};
  // One wait on the server once connected (handshake, answer's head, each read).
  std::chrono::milliseconds without_progress{60'000};
};

class HttpUpdateTransport final : public UpdateTransport {
 public:
  // `allow_http`: the configuration's dangerousInsecureTransportProtocol.
  HttpUpdateTransport(std::string user_agent, bool allow_http, TransportLimits limits = {});

  Result<HttpResponse> get(const std::string& url, const HttpHeaders& headers,
                           std::optional<std::size_t> body_limit) override;
  Result<long> download(const std::string& url, const HttpHeaders& headers, std::size_t body_limit,
                        const BodyWriter& write) override;

 private:
  Result<http::BlockingClient*> client();

  std::string user_agent_;
  bool allow_http_;
  TransportLimits limits_;
  std::optional<http::BlockingClient> client_;  // made at the first request
};

}  // namespace shell::update
