// What the updater needs of HTTP: one blocking GET. The real client lives in
// shell/http; tests use a fake. Built by the caller from the UpdaterConfig
// (its TLS switches) with the system's certificate store.
#pragma once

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
  // means no answer (name resolution, connection, TLS, ...). Called on the
  // updater's calling thread.
  virtual Result<HttpResponse> get(const std::string& url, const HttpHeaders& headers) = 0;
};

}  // namespace shell::update
