// What the updater needs of HTTP: one blocking GET. The real one is
// HttpUpdateTransport (http_update_transport.hpp); tests also use fakes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/base/error.hpp"

namespace shell::update {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  long status = 0;
  std::string body;  // bytes, whole
};

class UpdateTransport {
 public:
  virtual ~UpdateTransport() = default;
  // Blocks until the whole answer is in; any status is a response. An error
  // means no answer (name resolution, connection, TLS, a body longer than
  // `body_limit`, ...). Called on the updater's calling thread.
  virtual Result<HttpResponse> get(const std::string& url, const HttpHeaders& headers,
                                   std::optional<std::size_t> body_limit) = 0;
};

}  // namespace shell::update
