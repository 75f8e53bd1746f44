/*
 * Runs a loopback HTTP/1.1 server for tests, plus helpers that build raw answers, chunked and gzip
 * bodies, timings, peak-memory readings and a throwaway certificate set. The constructor binds a
 * kernel-chosen port and starts an acceptor thread. Each accepted socket gets a worker thread that
 * reads request heads, records them, asks the handler for a Reply and writes its parts. Impl's
 * mutex guards the stop flag, socket list, workers, recorded requests and connection count, and
 * its condition variable wakes workers that are delaying or hanging. The destructor sets the stop
 * flag, shuts every socket and the listener, joins all threads, and only then closes the
 * descriptors.
 */
#include "tests/unit/http/test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace http_test {

namespace {

// ASCII-only lowering: only bytes 'A'..'Z' change, so UTF-8 and other bytes pass through
// untouched.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  }
  return out;
}

// Statuses not listed get the phrase "Whatever", so tests can send any number and clients must not
// rely on the phrase.
std::string reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Whatever";
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// std::system returns nonzero when the shell or the command fails, and any such failure aborts the
// caller with the command text.
void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

// A linear scan that returns the first match, so a repeated header yields only its first value.
std::optional<std::string> Request::header(std::string_view name) const {
  const std::string wanted = lower(name);
  for (const auto& [key, value] : headers) {
    if (lower(key) == wanted) return value;
  }
  return std::nullopt;
}

// For example, answer(200, "hi") yields "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi" as a
// single part with no delay.
Reply answer(int status, std::string body, std::vector<Header> headers) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  bool has_coding = false;
  for (const auto& [name, value] : headers) {
    // The match ignores case, so "Transfer-Encoding" and "transfer-encoding" both suppress the
    // length.
    has_coding = has_coding || lower(name) == "transfer-encoding";
    head += name + ": " + value + "\r\n";
  }
  // 204 and 304 answers carry no body, so they get no Content-Length even when `body` is not
  // empty.
  if (!has_coding && status != 204 && status != 304) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  head += "\r\n";
  Reply reply;
  reply.parts.push_back({std::chrono::milliseconds(0), head + body});
  return reply;
}

// Each chunk is its hex size, CRLF, the bytes and CRLF, and a zero chunk ends the body: {"hello"}
// gives "5\r\nhello\r\n0\r\n\r\n", and a 26-byte chunk gets the size "1a".
std::string chunked(const std::vector<std::string>& chunks) {
  std::string out;
  char size[32];
  for (const auto& chunk : chunks) {
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    out += size + chunk + "\r\n";
  }
  return out + "0\r\n\r\n";
}

std::string gzip(std::string_view data) {
  z_stream stream{};
  // Adding 16 to the 15-bit window makes zlib write a gzip header and trailer instead of a zlib
  // wrapper.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // The buffer is sized from deflateBound so that one Z_FINISH call can hold the whole output. A
  // result other than Z_STREAM_END means it did not finish and is thrown after the stream is
  // freed.
  std::string out(deflateBound(&stream, data.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = uInt(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writing "5" to clear_refs resets the peak resident size to the present one. The stream's error
// state is only checked after close, so a write that fails on flush is also caught.
void reset_peak_memory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  if (!clear) throw std::runtime_error("cannot reset the peak resident size");
}

std::size_t peak_memory_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // A line reads like "VmHWM:   20480 kB": stoull skips the spaces and stops at " kB", and 20480
    // / 1024 gives 20 MiB, rounded down.
    if (line.starts_with("VmHWM:")) return std::size_t(std::stoull(line.substr(6))) / 1024;  // in kB
  }
  throw std::runtime_error("no VmHWM in /proc/self/status");
}

struct TestServer::Impl {
  Handler handler;
  SSL_CTX* tls = nullptr;
  int listener = -1;
  std::uint16_t port = 0;
  std::thread acceptor;

  // Guards stopping, sockets, workers, requests and connections. bytes_sent is atomic instead,
  // because send_all adds to it without the lock.
  mutable std::mutex mutex;
  std::condition_variable stopped;
  bool stopping = false;
  std::vector<int> sockets;
  std::vector<std::thread> workers;
  std::vector<Request> requests;
  std::size_t connections = 0;
  std::atomic<std::size_t> bytes_sent = 0;

  // Returns true when the whole delay passed, and false as soon as the destructor sets stopping,
  // so a delayed part is dropped on shutdown.
  bool wait(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    return !stopped.wait_for(lock, delay, [&] { return stopping; });
  }

  void accept_loop() {
    for (;;) {
      // When the destructor shuts down the listener, accept4 fails with an error other than EINTR,
      // and the loop ends.
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR) continue;
        return;  // the listener was shut down
      }
      // stopping is checked under the same lock the destructor holds while shutting sockets down.
      // Either this fd is listed before that sweep and gets shut, or the flag is already set and
      // the fd is closed here.
      std::lock_guard lock(mutex);
      if (stopping) {
        ::close(fd);
        return;
      }
      sockets.push_back(fd);
      // Connections are numbered from 1 in accept order, and that number is stamped on every
      // request read from the socket.
      const std::size_t index = ++connections;
      workers.emplace_back([this, fd, index] { serve(fd, index); });
    }
  }

  void serve(int fd, std::size_t index) {
    SSL* ssl = nullptr;
    if (tls) {
      // A failed TLS handshake ends the worker before any request is read, but the connection was
      // already counted.
      ssl = SSL_new(tls);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        return;
      }
    }
    auto receive = [&](char* buffer, int size) -> int {
      return ssl ? SSL_read(ssl, buffer, size) : int(::recv(fd, buffer, size_t(size), 0));
    };
    auto send_all = [&](std::string_view bytes) {
      while (!bytes.empty()) {
        // Writes at most 64 KiB per call, which keeps the length within int for SSL_write. Only
        // bytes actually accepted are counted and dropped from the view.
        const int chunk = int(std::min<std::size_t>(bytes.size(), 1 << 16));
        const int sent = ssl ? SSL_write(ssl, bytes.data(), chunk) : int(::send(fd, bytes.data(), size_t(chunk), MSG_NOSIGNAL));
        if (sent <= 0) return false;
        bytes_sent += std::size_t(sent);
        bytes.remove_prefix(std::size_t(sent));
      }
      return true;
    };
    std::string buffer;
    for (;;) {
      std::size_t end;
      // Reads until a blank line ends a head. Bytes after it stay in buffer and become the start
      // of the next request on this connection.
      while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        char chunk[4096];
        const int got = receive(chunk, sizeof chunk);
        // Ends the connection on peer close or error, or once more than 1 MiB has gathered without
        // a complete head.
        if (got <= 0 || buffer.size() > (1 << 20)) goto done;
        buffer.append(chunk, std::size_t(got));
      }
      {
        Request request = parse(buffer.substr(0, end), index);
        buffer.erase(0, end + 4);
        const bool client_closes = lower(request.header("connection").value_or("")) == "close";
        {
          std::lock_guard lock(mutex);
          // The request is recorded before the handler runs, so requests() already shows it while
          // the handler delays or hangs.
          requests.push_back(request);
        }
        const Reply reply = handler(request);
        if (reply.hang) {
          std::unique_lock lock(mutex);
          // A hanging reply sends nothing and blocks until the destructor sets stopping and
          // notifies.
          stopped.wait(lock, [&] { return stopping; });
          goto done;
        }
        for (const auto& part : reply.parts) {
          // Each part waits its delay before any of its repeats are sent.
          if (part.delay.count() > 0 && !wait(part.delay)) goto done;
          for (std::size_t i = 0; i < part.repeat; ++i) {
            if (!send_all(part.bytes)) goto done;
          }
        }
        if (reply.abrupt) {
          ::shutdown(fd, SHUT_RDWR);
          if (ssl) SSL_free(ssl);
          return;
        }
        if (reply.close || client_closes) goto done;
      }
    }
  // The fd is only shut down here, not closed. It stays in `sockets` until the destructor closes
  // it, so its number cannot be reused while the list still holds it.
  done:
    if (ssl) {
      SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    ::shutdown(fd, SHUT_RDWR);
  }

  static Request parse(const std::string& head, std::size_t index) {
    Request request;
    request.connection = index;
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    std::istringstream first(line);
    // For "GET /path HTTP/1.1" this gives method "GET" and target "/path". The first line's
    // trailing '\r' does not matter, because >> stops at whitespace.
    first >> request.method >> request.target;
    while (std::getline(lines, line)) {
      // getline splits on '\n' only, so the '\r' of each CRLF line is removed by hand.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const auto colon = line.find(':');
      // Lines without a colon are skipped. Names are kept as spelled, and only leading spaces are
      // trimmed from values.
      if (colon == std::string::npos) continue;
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      request.headers.emplace_back(line.substr(0, colon), value);
    }
    return request;
  }
};

TestServer::TestServer(Handler handler, std::optional<TlsFiles> tls) : impl_(std::make_unique<Impl>()) {
  // Ignoring SIGPIPE applies to the whole process. A TLS write to a closed peer would otherwise
  // kill the test program.
  std::signal(SIGPIPE, SIG_IGN);
  impl_->handler = std::move(handler);
  if (tls) {
    impl_->tls = SSL_CTX_new(TLS_server_method());
    if (!impl_->tls || SSL_CTX_use_certificate_chain_file(impl_->tls, tls->certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(impl_->tls, tls->key.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("test server: cannot load the TLS files");
    }
  }
  impl_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(impl_->listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // The port stays 0, so bind asks the kernel for a free port, and getsockname then reads back
  // which one was given.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(impl_->listener, 64) != 0 ||
      ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  }
  impl_->port = ntohs(address.sin_port);
  // The thread keeps a raw Impl pointer. That is valid because impl_ lives until the destructor
  // has joined this thread.
  impl_->acceptor = std::thread([impl = impl_.get()] { impl->accept_loop(); });
}

TestServer::~TestServer() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    // Shutting each socket down wakes workers blocked in recv or SSL_read. notify_all then wakes
    // those in wait or hang.
    for (const int fd : impl_->sockets) ::shutdown(fd, SHUT_RDWR);
  }
  impl_->stopped.notify_all();
  ::shutdown(impl_->listener, SHUT_RDWR);
  // The acceptor is joined before the workers because it is the only thread that adds to
  // `workers`.
  impl_->acceptor.join();
  for (auto& worker : impl_->workers) worker.join();
  for (const int fd : impl_->sockets) ::close(fd);
  ::close(impl_->listener);
  if (impl_->tls) SSL_CTX_free(impl_->tls);
}

std::uint16_t TestServer::port() const { return impl_->port; }

std::string TestServer::origin() const {
  // The scheme depends only on whether a TLS context was loaded.
  return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}

std::size_t TestServer::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

std::size_t TestServer::bytes_sent() const { return impl_->bytes_sent; }

std::vector<Request> TestServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

// The function-local static builds the files on first call, once per program even with concurrent
// callers, and its destructor deletes the directory at exit.
const TestPki& test_pki() {
  struct Owned {
    TestPki pki;
    Owned() {
      char pattern[] = "/tmp/http-test-pki-XXXXXX";
      if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
      const std::string dir = pattern;
      pki.dir = dir;
      const std::string quiet = " >/dev/null 2>&1";
      const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
      // Makes two self-signed P-256 CA certificates valid for two days. Only "ca" signs the
      // server, and "other-ca" is kept for tests that must fail verification.
      for (const std::string name : {"ca", "other-ca"}) {
        run("openssl req -x509" + ec + " -keyout " + dir + "/" + name + ".key -out " + dir + "/" + name +
            ".pem -days 2 -subj '/CN=Test " + name + "' -addext basicConstraints=critical,CA:TRUE"
            " -addext keyUsage=critical,keyCertSign,cRLSign" + quiet);
      }
      {
        std::ofstream ext(dir + "/server.ext");
        ext << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
               "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n";
      }
      run("openssl req" + ec + " -keyout " + dir + "/server.key -out " + dir + "/server.csr -subj /CN=localhost" + quiet);
      run("openssl x509 -req -in " + dir + "/server.csr -CA " + dir + "/ca.pem -CAkey " + dir +
          "/ca.key -set_serial 2 -days 2 -extfile " + dir + "/server.ext -out " + dir + "/server.pem" + quiet);
      pki.ca_file = dir + "/ca.pem";
      pki.ca_pem = read_file(pki.ca_file);
      pki.other_ca_pem = read_file(dir + "/other-ca.pem");
      pki.server = {dir + "/server.pem", dir + "/server.key"};
      // The commands' output is discarded, so empty CA files are the only sign here that
      // certificate generation failed.
      if (pki.ca_pem.empty() || pki.other_ca_pem.empty()) throw std::runtime_error("no test CA");
    }
    ~Owned() {
      std::error_code ignored;
      std::filesystem::remove_all(pki.dir, ignored);
    }
  };
  static const Owned owned;
  return owned.pki;
}

}  // namespace http_test
