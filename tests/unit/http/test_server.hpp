// A scriptable HTTP/1.1 server on 127.0.0.1 for the client's tests: each request
// is answered with the raw bytes a handler returns, so tests can send exactly
// the answer they mean (bad ones included). Counts connections, records requests.
// Plain or TLS. The handler runs on the server's connection threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http_test {

using Header = std::pair<std::string, std::string>;

struct Request {
  std::string method;
  std::string target;
  std::vector<Header> headers;  // as received, names in the client's spelling
  std::size_t connection = 0;   // 1 for the first connection accepted, and so on

  // The first header of that name, compared without case.
  std::optional<std::string> header(std::string_view name) const;
};

struct Reply {
  struct Part {
    std::chrono::milliseconds delay{0};
    std::string bytes;
    std::size_t repeat = 1;  // `bytes` written this many times: long answers from a small part
  };
  std::vector<Part> parts;  // written in turn, each after its delay
  bool close = false;       // close the connection after the last part
  bool hang = false;        // send nothing, hold the connection until the server stops
  bool abrupt = false;      // close after the last part without TLS's close alert, as a server that died
};

// A whole answer with a Content-Length unless `headers` name a Transfer-Encoding.
Reply answer(int status, std::string body = {}, std::vector<Header> headers = {});
// The bytes of a chunked body made of `chunks`.
std::string chunked(const std::vector<std::string>& chunks);
// `data` as a gzip member.
std::string gzip(std::string_view data);

class TestServer {
 public:
  using Handler = std::function<Reply(const Request&)>;
  struct TlsFiles {
    std::string certificate;  // PEM chain of the server
    std::string key;
  };

  explicit TestServer(Handler handler, std::optional<TlsFiles> tls = std::nullopt);
  ~TestServer();  // stops: closes every connection and joins every thread
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::uint16_t port() const;
  std::string origin() const;  // "http://127.0.0.1:PORT", or https
  std::size_t connections() const;
  std::vector<Request> requests() const;
  std::size_t bytes_sent() const;  // answer bytes that the peer's socket took, all connections

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A private CA and a server certificate for 127.0.0.1 and localhost, made
// with the openssl tool once per test program.
struct TestPki {
  std::string ca_pem;     // the CA certificate's PEM text
  std::string ca_file;    // ... and its file
  std::string other_ca_pem;  // a CA that signed nothing here
  TestServer::TlsFiles server;
  std::string dir;
};
const TestPki& test_pki();

// Seconds since `start`, for timing assertions.
double seconds_since(std::chrono::steady_clock::time_point start);

// The peak resident memory of this process: set back to the present size, so
// that what one test measures is its own; then read, in MiB.
void reset_peak_memory();
std::size_t peak_memory_mib();

}  // namespace http_test
