// A real TLS server that offers h2 and http/1.1 by ALPN (node's http2 module,
// allowHTTP1), on 127.0.0.1 with the test PKI's server certificate, for tests
// that must see which protocol a client speaks. It logs every request's
// protocol. Routes: /tray (a state answer), /stall (no answer), /stall-body
// (headers and 1000 of 100000 bytes, then silence), /cut and /cut-chunked (1000
// bytes, then the stream reset or the connection closed), /die (1000 bytes,
// then the server process is killed), /endless (a body without end), and
// /files/NAME (a file of the directory given).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace http_test {

struct LoggedRequest {
  std::string path;
  std::string version;  // "1.1" or "2.0"
  std::string alpn;     // the protocol agreed by ALPN
};

class AlpnServer {
 public:
  explicit AlpnServer(std::string files_directory = "/nonexistent");
  ~AlpnServer();  // stops the server
  AlpnServer(const AlpnServer&) = delete;
  AlpnServer& operator=(const AlpnServer&) = delete;

  std::string origin() const;  // "https://127.0.0.1:PORT"
  std::vector<LoggedRequest> requests() const;
  // The protocol the server agrees with a client that offers h2 first.
  std::string protocol_for_an_h2_client() const;

 private:
  pid_t pid_ = -1;
  int lifeline_ = -1;  // the server's standard input: it ends when this closes
  std::uint16_t port_ = 0;
  std::string log_;
};

// Every logged request was spoken in HTTP/1.1, after an ALPN offer of that alone.
inline void expect_http11(const std::vector<LoggedRequest>& requests) {
  for (const auto& request : requests) {
    EXPECT_EQ(request.alpn, "http/1.1") << request.path;
    EXPECT_EQ(request.version, "1.1") << request.path;
  }
}

}  // namespace http_test
