// The client against a real server that offers h2 and http/1.1 and prefers h2:
// it is spoken to in HTTP/1.1, so that the limits, the detection of a body cut
// short and the memory bound hold there as they do against any HTTP/1.1 server.
#include <gtest/gtest.h>

#include "shell/http/blocking_client.hpp"
#include "tests/unit/http/alpn_server.hpp"
#include "tests/unit/http/test_server.hpp"

namespace {

using namespace std::chrono_literals;
using shell::http::BlockingClient;
using shell::http::ClientOptions;
using shell::http::ErrorKind;
using shell::http::PemRoots;
using http_test::AlpnServer;
using http_test::seconds_since;

BlockingClient make_client(ClientOptions options) {
  options.trust = PemRoots{http_test::test_pki().ca_pem};
  auto client = BlockingClient::create(std::move(options));
  if (!client) throw std::runtime_error(client.error().message);
  return std::move(*client);
}

TEST(BlockingClientAlpn, AnH2ServerIsSpokenToInHttp11) {
  AlpnServer server;
  ASSERT_EQ(server.protocol_for_an_h2_client(), "h2") << "the server would not choose h2: the test shows nothing";
  auto client = make_client({});
  for (int i = 0; i < 2; ++i) {
    const auto response = client.get(server.origin() + "/tray");
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->body, R"({"state":"green"})");
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  http_test::expect_http11(requests);
}

TEST(BlockingClientAlpn, LimitsAndBrokenBodiesOverThatServer) {
  struct Case {
    const char* path;
    ClientOptions options;
    ErrorKind kind;
    double within;  // seconds
  };
  ClientOptions overall;
  overall.overall_timeout = 400ms;
  ClientOptions idle;
  idle.idle_timeout = 400ms;
  ClientOptions limited;
  limited.body_limit = 8u << 20;
  const std::vector<Case> cases = {
      {"/stall", overall, ErrorKind::timeout, 1.5},
      {"/stall", idle, ErrorKind::timeout, 1.5},
      {"/stall-body", overall, ErrorKind::timeout, 1.5},
      {"/stall-body", idle, ErrorKind::timeout, 1.5},
      {"/cut", {}, ErrorKind::read, 5},
      {"/cut-chunked", {}, ErrorKind::read, 5},
      {"/endless", limited, ErrorKind::too_large, 10},
      {"/die", {}, ErrorKind::read, 5},  // last: the server is gone after it
  };
  AlpnServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.options.idle_timeout ? " (without progress)" : ""));
    auto client = make_client(c.options);
    http_test::reset_peak_memory();
    const auto start = std::chrono::steady_clock::now();
    const auto response = client.get(server.origin() + c.path);
    const double elapsed = seconds_since(start);
    ASSERT_FALSE(response) << "a whole answer of " << response->body.size() << " bytes";
    EXPECT_EQ(response.error().kind, c.kind) << response.error().message;
    EXPECT_LT(elapsed, c.within);
    EXPECT_LT(http_test::peak_memory_mib(), 200u) << "the body was held past its limit";
  }
  for (const auto& request : server.requests()) EXPECT_EQ(request.alpn, "http/1.1") << request.path;
}

}  // namespace
