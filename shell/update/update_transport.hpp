// What the updater needs of HTTP: a blocking GET whose answer is held whole
// (the manifest), and one whose body is streamed (the package). The real one
// is HttpUpdateTransport (http_update_transport.hpp); tests also use fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/base/error.hpp"

namespace shell::update {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  long status = 0;
  std::string body;  // bytes, whole
};

// Takes the next bytes of a streamed body, with the length the answer
// announced, if any; an error ends the download.
using BodyWriter = std::function<Result<void>(std::string_view bytes, std::optional<std::uint64_t> content_length)>;

class UpdateTransport {
 public:
  virtual ~UpdateTransport() = default;
  // Blocks until the whole answer is in; any status is a response. An error
  // means no answer (name resolution, connection, TLS, a time limit, a body
  // longer than `body_limit`, ...). Called on the updater's calling thread.
  virtual Result<HttpResponse> get(const std::string& url, const HttpHeaders& headers,
                                   std::optional<std::size_t> body_limit) = 0;

  // Like get(), but a 2xx answer's body goes to `write` as it arrives, in the
  // form it was sent (no content coding asked for or undone), and at most
  // `body_limit` bytes of it; another status's body is not read. Gives the status.
  virtual Result<long> download(const std::string& url, const HttpHeaders& headers, std::size_t body_limit,
                                const BodyWriter& write) = 0;
};

}  // namespace shell::update
