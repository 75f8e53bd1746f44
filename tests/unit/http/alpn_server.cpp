#include "tests/unit/http/alpn_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/unit/http/test_server.hpp"

extern char** environ;

namespace http_test {

namespace {

// The text of `"name":"..."` in a log line (the server writes no escapes in these).
std::string member(const std::string& line, const std::string& name) {
  const std::string marker = "\"" + name + "\":\"";
  const auto start = line.find(marker);
  if (start == std::string::npos) return {};
  const auto value = start + marker.size();
  return line.substr(value, line.find('"', value) - value);
}

}  // namespace

AlpnServer::AlpnServer(std::string files_directory) {
  const TestPki& pki = test_pki();
  log_ = pki.dir + "/alpn-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".log";
  std::filesystem::remove(log_);
  int out[2];
  int in[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  lifeline_ = in[1];
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  std::vector<std::string> args = {"node", QELM_ALPN_SERVER_JS, pki.server.certificate, pki.server.key,
                                   files_directory, log_};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int spawned = ::posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(in[0]);
  if (spawned != 0) {
    ::close(out[0]);
    ::close(lifeline_);
    throw std::runtime_error("cannot start node");
  }
  std::string line;
  while (line.find('\n') == std::string::npos) {
    pollfd readable{out[0], POLLIN, 0};
    char buffer[64];
    if (::poll(&readable, 1, 15'000) != 1) break;
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    line.append(buffer, std::size_t(got));
  }
  ::close(out[0]);
  port_ = std::uint16_t(std::atoi(line.c_str()));
  if (port_ == 0) {
    ::close(lifeline_);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("the ALPN test server did not start");
  }
}

AlpnServer::~AlpnServer() {
  ::close(lifeline_);
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  std::filesystem::remove(log_);
}

std::string AlpnServer::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<LoggedRequest> AlpnServer::requests() const {
  std::vector<LoggedRequest> requests;
  std::ifstream log(log_);
  for (std::string line; std::getline(log, line);) {
    requests.push_back({member(line, "path"), member(line, "version"), member(line, "alpn")});
  }
  return requests;
}

std::string AlpnServer::protocol_for_an_h2_client() const {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port_);
  std::string chosen;
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  static const unsigned char offer[] = "\x02h2\x08http/1.1";
  SSL_CTX_set_alpn_protos(context, offer, sizeof offer - 1);
  SSL* ssl = SSL_new(context);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) == 1) {
      const unsigned char* protocol = nullptr;
      unsigned length = 0;
      SSL_get0_alpn_selected(ssl, &protocol, &length);
      chosen.assign(reinterpret_cast<const char*>(protocol), length);
      SSL_shutdown(ssl);
    }
  }
  SSL_free(ssl);
  SSL_CTX_free(context);
  ::close(fd);
  return chosen;
}

}  // namespace http_test
