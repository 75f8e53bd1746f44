// The client's two time limits, with short limits so that the tests stay fast.
// A connection that hangs in its connect phase is made with a listener whose
// accept queue is full: the kernel drops the client's SYN and the client's
// retransmission about a second later gets through once the queue has room.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "shell/http/blocking_client.hpp"
#include "tests/unit/http/test_server.hpp"

namespace {

using namespace std::chrono_literals;
using shell::http::BlockingClient;
using shell::http::ClientOptions;
using shell::http::ErrorKind;
using http_test::answer;
using http_test::Reply;
using http_test::Request;
using http_test::seconds_since;
using http_test::TestServer;

BlockingClient make_client(std::optional<std::chrono::milliseconds> overall, std::chrono::milliseconds connect = 10s,
                           std::optional<std::chrono::milliseconds> idle = std::nullopt) {
  ClientOptions options;
  options.overall_timeout = overall;
  options.connect_timeout = connect;
  options.idle_timeout = idle;
  auto client = BlockingClient::create(options);
  if (!client) throw std::runtime_error(client.error().message);
  return std::move(*client);
}

// A listener whose accept queue is already full, so new connections stall in
// their connect phase until release() makes room.
class StalledListener {
 public:
  // Binds to loopback with port 0 (the zeroed address), so the kernel picks a free port, which
  // getsockname then writes back into `address`. A backlog of 0 lets the filler's connection take
  // the only place in the accept queue.
  StalledListener() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("listen");
    }
    port_ = ntohs(address.sin_port);
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The filler connects to the now-filled-in `address` and is never accepted here, so any later
    // connection stalls in its connect phase.
    if (::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("connect");
  }
  // Joins the worker first because it still uses these descriptors. Only descriptors that were
  // opened (>= 0) are closed.
  ~StalledListener() {
    if (worker_.joinable()) worker_.join();
    for (const int fd : {listener_, filler_, accepted_filler_, client_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  // After `delay`, makes room, accepts the stalled client's connection and
  // either answers its request or records what it sent within a while.
  void release_after(std::chrono::milliseconds delay, bool answer) {
    // The thread captures `this`, so the listener must outlive it; the destructor's join ensures
    // this.
    worker_ = std::thread([this, delay, answer] {
      std::this_thread::sleep_for(delay);
      // Accepting the filler frees the queue slot, so the stalled client's retransmitted SYN can
      // complete.
      accepted_filler_ = ::accept(listener_, nullptr, nullptr);
      pollfd waiting{listener_, POLLIN, 0};
      // Waits up to 5 s for the client's connection to become acceptable; if none arrives, it
      // returns and `received_bytes_` stays 0.
      if (::poll(&waiting, 1, 5000) != 1) return;
      client_ = ::accept(listener_, nullptr, nullptr);
      std::string received;
      char buffer[4096];
      for (;;) {
        pollfd readable{client_, POLLIN, 0};
        // 300 ms without data ends the read loop, which bounds the wait described above.
        if (::poll(&readable, 1, 300) != 1) break;
        const ssize_t got = ::recv(client_, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        received.append(buffer, std::size_t(got));
        // Answers once the blank line ending the headers has arrived. The 7-byte body matches the
        // `Content-Length` and is the "served!" body the tests expect.
        if (answer && received.find("\r\n\r\n") != std::string::npos) {
          const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nserved!";
          ::send(client_, reply.data(), reply.size(), MSG_NOSIGNAL);
          break;
        }
      }
      // Stored in an atomic and read only after `received_bytes()` joins the thread.
      received_bytes_ = received.size();
    });
  }

  // Must follow `release_after`: joining a thread that was never started throws
  // `std::system_error`. After this join the destructor skips its own join.
  std::size_t received_bytes() {
    worker_.join();
    return received_bytes_;
  }

 private:
  int listener_ = -1;
  int filler_ = -1;
  int accepted_filler_ = -1;
  int client_ = -1;
  std::uint16_t port_ = 0;
  std::thread worker_;
  std::atomic<std::size_t> received_bytes_ = 0;
};

// With only a 300 ms overall limit, the lower bound of 0.29 s allows small clock skew, and 1.5 s
// shows the client did not wait on its 10 s connect limit.
TEST(BlockingClientTiming, ServerThatNeverAnswersHitsTheOverallLimit) {
  TestServer server([](const Request&) { return Reply{{}, false, true}; });
  auto client = make_client(300ms);
  const auto start = std::chrono::steady_clock::now();
  const auto response = client.get(server.origin() + "/");
  const double elapsed = seconds_since(start);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, ErrorKind::timeout) << response.error().message;
  EXPECT_GE(elapsed, 0.29);
  EXPECT_LT(elapsed, 1.5);
}

TEST(BlockingClientTiming, OverallLimitBoundsTheBodyAndSpansRedirects) {
  {
    // Headers at once, then one byte every 100 ms.
    TestServer server([](const Request&) {
      // Ten bytes at 100 ms each need about 1 s, well past the 400 ms limit, so failing before 0.9
      // s shows the limit cut the body short.
      Reply reply{{{0ms, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"}}, false, false};
      for (int i = 0; i < 10; ++i) reply.parts.push_back({100ms, "x"});
      return reply;
    });
    auto client = make_client(400ms);
    const auto start = std::chrono::steady_clock::now();
    const auto response = client.get(server.origin() + "/");
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, ErrorKind::timeout);
    EXPECT_LT(seconds_since(start), 0.9);
  }
  {
    // Three redirects of 150 ms each: every one fits, together they do not.
    TestServer server([](const Request& request) {
      // "/3" yields n = 3, then redirects to /2, /1 and /0, which answers 200. That is four
      // replies at 150 ms each, about 600 ms in all.
      const int n = std::stoi(request.target.substr(1));
      Reply reply = n == 0 ? answer(200, "late") : answer(302, "", {{"Location", "/" + std::to_string(n - 1)}});
      // The delay is set after either branch, so the final 200 is late too.
      reply.parts[0].delay = 150ms;
      return reply;
    });
    auto slow = make_client(400ms);
    const auto late = slow.get(server.origin() + "/3");
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().kind, ErrorKind::timeout);
    auto patient = make_client(2s);
    const auto served = patient.get(server.origin() + "/3");
    ASSERT_TRUE(served) << served.error().message;
    EXPECT_EQ(served->body, "late");
  }
}

TEST(BlockingClientTiming, TlsHandshakeCountsTowardTheOverallLimit) {
  // A plain server: it reads the ClientHello as a request that never ends.
  TestServer server([](const Request&) { return answer(200); });
  // The TCP connect succeeds at once and only the handshake stalls, so only the 300 ms overall
  // limit can end the call.
  auto client = make_client(300ms, 10s);
  const auto start = std::chrono::steady_clock::now();
  const auto response = client.get("https://127.0.0.1:" + std::to_string(server.port()) + "/");
  const double elapsed = seconds_since(start);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, ErrorKind::timeout) << response.error().message;
  EXPECT_LT(elapsed, 1.5);
}

TEST(BlockingClientTiming, ConnectPhaseHasItsOwnLimit) {
  StalledListener listener;
  // With no overall limit and no release, only the 300 ms connect limit can end the call.
  auto client = make_client(std::nullopt, 300ms);
  const auto start = std::chrono::steady_clock::now();
  const auto response = client.get(listener.url());
  const double elapsed = seconds_since(start);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, ErrorKind::timeout) << response.error().message;
  EXPECT_GE(elapsed, 0.29);
  EXPECT_LT(elapsed, 0.9);
}

TEST(BlockingClientTiming, OverallLimitDoesNotCutTheConnectPhaseButALateConnectionFailsAtOnce) {
  StalledListener listener;
  listener.release_after(400ms, /*answer=*/true);
  // The overall limit is 200 ms, yet the connection can only complete after the release at 400 ms.
  // This checks that the client waits through the connect phase, then fails without sending.
  auto client = make_client(200ms, 10s);
  const auto start = std::chrono::steady_clock::now();
  const auto response = client.get(listener.url());
  const double elapsed = seconds_since(start);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, ErrorKind::timeout) << response.error().message;
  EXPECT_GE(elapsed, 0.4) << "the connect phase went on past the overall limit";
  // This joins the worker, which finishes after its 300 ms read poll on the idle connection ends.
  EXPECT_EQ(listener.received_bytes(), 0u) << "nothing is sent on a connection made too late";
}

TEST(BlockingClientTiming, SlowConnectWithinTheOverallLimitIsServed) {
  StalledListener listener;
  // The connection completes once the retransmission gets through after the release, and the 4 s
  // overall limit leaves room for that wait.
  listener.release_after(100ms, /*answer=*/true);
  auto client = make_client(4s, 10s);
  const auto response = client.get(listener.url());
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->body, "served!");
}

TEST(BlockingClientTiming, TheLimitWithoutProgressServesASlowLinkAndFailsASilentOne) {
  // Headers at once, then 12 bytes 100 ms apart: 1.2 s in all, never 300 ms silent.
  auto trickle = [](std::chrono::milliseconds gap, int silent_at) {
    Reply reply{{{0ms, "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n"}}, false, false};
    for (int i = 0; i < 12; ++i) reply.parts.push_back({i == silent_at ? gap : 100ms, "x"});
    return reply;
  };
  struct Case {
    const char* name;
    Reply reply;
    bool served;
    double at_least, below;  // seconds
  };
  // For "silent mid-body", bytes 0 to 4 arrive by about 0.5 s, then 300 ms pass with no data. That
  // puts the failure near 0.8 s, hence 0.75 as the lower bound.
  const std::vector<Case> cases = {
      {"a slow body", trickle(100ms, -1), true, 1.1, 3},
      {"silent mid-body", trickle(700ms, 5), false, 0.75, 2.0},
      {"no answer at all", Reply{{}, false, true}, false, 0.29, 1.5},
      {"silent before the headers", [] {
         Reply reply = answer(200, "late");
         reply.parts[0].delay = 700ms;
         return reply;
       }(), false, 0.29, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Captures `c` by reference; the server is destroyed at the end of each iteration, while `c`
    // is still alive.
    TestServer server([&](const Request&) { return c.reply; });
    // Only the 300 ms limit without progress is set, with no overall limit, so that limit alone
    // decides each case.
    auto client = make_client(std::nullopt, 10s, 300ms);
    const auto start = std::chrono::steady_clock::now();
    const auto response = client.get(server.origin() + "/");
    const double elapsed = seconds_since(start);
    // The error message is streamed only when the call failed, since `error()` needs a failed
    // result.
    EXPECT_EQ(response.has_value(), c.served) << (response ? "" : response.error().message);
    if (!response) {
      EXPECT_EQ(response.error().kind, ErrorKind::timeout);
    }
    EXPECT_GE(elapsed, c.at_least);
    EXPECT_LT(elapsed, c.below);
  }
}

TEST(BlockingClientTiming, TheLimitWithoutProgressBoundsTheTlsHandshakeButNotTheConnectPhase) {
  {
    // A plain server reads the ClientHello as a request that never ends.
    TestServer server([](const Request&) { return answer(200); });
    // With no overall limit, only the limit without progress can stop the stalled handshake.
    auto client = make_client(std::nullopt, 10s, 300ms);
    const auto start = std::chrono::steady_clock::now();
    const auto response = client.get("https://127.0.0.1:" + std::to_string(server.port()) + "/");
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, ErrorKind::timeout) << response.error().message;
    EXPECT_LT(seconds_since(start), 1.5);
  }
  StalledListener listener;
  // Connecting takes longer than the 300 ms limit without progress, yet the request is served,
  // which shows that limit does not bound the connect phase.
  listener.release_after(600ms, /*answer=*/true);
  auto client = make_client(std::nullopt, 10s, 300ms);
  const auto response = client.get(listener.url());
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->body, "served!");
}

}  // namespace
