// The updater's HTTP over the shell's blocking client: the system's certificate
// store, no time limit, and https only (every redirect included) unless plain
// http is allowed. One connection pool per transport; one thread at a time.
#pragma once

#include <optional>
#include <string>

#include "shell/http/blocking_client.hpp"
#include "shell/update/update_transport.hpp"

namespace shell::update {

class HttpUpdateTransport final : public UpdateTransport {
 public:
  // `allow_http`: the configuration's dangerousInsecureTransportProtocol.
  HttpUpdateTransport(std::string user_agent, bool allow_http);

  Result<HttpResponse> get(const std::string& url, const HttpHeaders& headers,
                           std::optional<std::size_t> body_limit) override;

 private:
  std::string user_agent_;
  bool allow_http_;
  std::optional<http::BlockingClient> client_;  // made at the first request
};

}  // namespace shell::update
