// The blocking client against a real server on 127.0.0.1: answers, redirects,
// codings, the body limit, headers on the wire, connection reuse, trust.
#include "shell/http/blocking_client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/unit/http/test_server.hpp"

namespace {

using shell::http::BlockingClient;
using shell::http::ClientOptions;
using shell::http::ErrorKind;
using shell::http::Header;
using shell::http::PemRoots;
using shell::http::SystemStore;
using http_test::answer;
using http_test::Reply;
using http_test::Request;
using http_test::TestServer;

BlockingClient make_client(ClientOptions options = {}) {
  auto client = BlockingClient::create(std::move(options));
  if (!client) throw std::runtime_error(client.error().message);
  return std::move(*client);
}

// Sets (or unsets, with nullptr) environment variables for one test.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value) ::setenv(name, value, 1);
      else ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string some_text(std::size_t size) {
  std::string text;
  text.reserve(size);
  unsigned state = 12345;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    text.push_back(char('a' + (state >> 16) % 26));
  }
  return text;
}

TEST(BlockingClientAnswers, EveryStatusButAFollowedRedirectIsTheAnswer) {
  struct Case {
    int status;
    std::vector<Header> headers;
    std::string body;
  };
  const std::vector<Case> cases = {
      {200, {}, "hello"},
      {204, {}, ""},
      {300, {{"Location", "/elsewhere"}}, "choose"},
      {302, {}, "a redirect without a location"},
      {304, {{"Location", "/elsewhere"}}, ""},
      {305, {{"Location", "/elsewhere"}}, "use proxy"},
      {306, {{"Location", "/elsewhere"}}, "unused"},
      {399, {{"Location", "/elsewhere"}}, "odd"},
      {404, {}, "missing"},
      {500, {}, "broken"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    TestServer server([&](const Request& request) {
      if (request.target == "/elsewhere") return answer(200, "followed");
      return answer(c.status, c.body, c.headers);
    });
    auto client = make_client();
    const auto response = client.get(server.origin() + "/");
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->body, c.body);
    EXPECT_EQ(response->url, server.origin() + "/");
    EXPECT_EQ(server.requests().size(), 1u);
    if (!c.headers.empty()) {
      EXPECT_EQ(response->header("location"), "/elsewhere");
    }
  }
}

TEST(BlockingClientAnswers, HeaderNamesAreLowerCaseAndOneNamesValuesInArrivalOrder) {
  TestServer server([](const Request&) {
    return answer(200, "x", {{"X-Thing", "  One  "}, {"Content-Type", "text/plain"}, {"X-Thing", "Two"}});
  });
  auto client = make_client();
  const auto response = client.get(server.origin() + "/");
  ASSERT_TRUE(response) << response.error().message;
  std::vector<Header> things;
  std::vector<Header> others;
  for (const auto& header : response->headers) {
    if (header.first == "x-thing") things.push_back(header);
    else if (header.first != "content-length") others.push_back(header);
  }
  EXPECT_EQ(things, (std::vector<Header>{{"x-thing", "One"}, {"x-thing", "Two"}}));
  EXPECT_EQ(others, (std::vector<Header>{{"content-type", "text/plain"}}));
  EXPECT_EQ(response->header("x-thing"), "One");
  EXPECT_EQ(response->header("X-Thing"), std::nullopt);  // names are asked for in lower case
}

TEST(BlockingClientRedirects, FollowsTheFiveRedirectStatusesWhateverTheHeaderCase) {
  for (const int status : {301, 302, 303, 307, 308}) {
    for (const char* name : {"Location", "location", "LOCATION"}) {
      SCOPED_TRACE(std::to_string(status) + " " + name);
      TestServer server([&](const Request& request) {
        if (request.target == "/target") return answer(200, "arrived");
        return answer(status, "moved away", {{name, "/target"}});
      });
      auto client = make_client();
      const auto response = client.get(server.origin() + "/start");
      ASSERT_TRUE(response) << response.error().message;
      EXPECT_EQ(response->status, 200);
      EXPECT_EQ(response->body, "arrived");
      EXPECT_EQ(response->url, server.origin() + "/target");
      const auto requests = server.requests();
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[1].method, "GET");
      EXPECT_EQ(server.connections(), 1u) << "the redirect reuses the connection";
    }
  }
}

TEST(BlockingClientRedirects, ALongRedirectBodyIsDroppedNotReadAndTheRedirectStillFollowed) {
  TestServer server([](const Request& request) {
    if (request.target == "/target") return answer(200, "arrived");
    return answer(302, some_text(8'000'000), {{"Location", "/target"}});
  });
  auto client = make_client();
  const auto response = client.get(server.origin() + "/start");
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->body, "arrived");
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.connections(), 2u) << "the long body's connection is dropped, not drained";
}

TEST(BlockingClientRedirects, ResolvesRelativeAndForeignLocations) {
  TestServer other([](const Request& request) { return answer(200, "other " + request.target); });
  TestServer server([&](const Request& request) {
    if (request.target == "/a/b") return answer(302, "", {{"Location", "c?x=1"}});
    if (request.target == "/a/c?x=1") return answer(307, "", {{"Location", other.origin() + "/far"}});
    return answer(404);
  });
  auto client = make_client();
  const auto response = client.get(server.origin() + "/a/b");
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->body, "other /far");
  EXPECT_EQ(response->url, other.origin() + "/far");
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(BlockingClientRedirects, TheAnswersAddressCarriesNoUserInformation) {
  TestServer server([](const Request& request) {
    if (request.target.starts_with("/target")) return answer(200, "arrived");
    return answer(302, "", {{"Location", request.target.substr(1)}});
  });
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  for (const std::string location : {"http://user:secret@" + host + "/target", "http://user@" + host + "/target?q=1",
                                     "http://:secret@" + host + "/target"}) {
    SCOPED_TRACE(location);
    auto client = make_client();
    const auto response = client.get(server.origin() + "/" + location);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->body, "arrived");
    EXPECT_EQ(response->url.find('@'), std::string::npos) << response->url;
    EXPECT_TRUE(response->url.starts_with(server.origin() + "/target")) << response->url;
    EXPECT_EQ(server.requests().back().header("authorization"), std::nullopt);
  }
}

TEST(BlockingClientRedirects, FollowsFourInARowAndFailsOnTheFifth) {
  // /hop/N redirects to /hop/N-1; /hop/0 answers.
  TestServer server([](const Request& request) {
    const int n = std::stoi(request.target.substr(5));
    if (n == 0) return answer(200, "landed");
    return answer(302, "", {{"Location", "/hop/" + std::to_string(n - 1)}});
  });
  auto client = make_client();
  const auto four = client.get(server.origin() + "/hop/4");
  ASSERT_TRUE(four) << four.error().message;
  EXPECT_EQ(four->body, "landed");
  EXPECT_EQ(server.requests().size(), 5u);

  const auto five = client.get(server.origin() + "/hop/5");
  ASSERT_FALSE(five);
  EXPECT_EQ(five.error().kind, ErrorKind::redirects);
  EXPECT_EQ(server.requests().size(), 10u) << "the fifth redirect's target is never asked for";
}

TEST(BlockingClientRedirects, OnlyHttpAndHttpsTargetsAreFollowed) {
  TestServer server([](const Request&) { return answer(302, "", {{"Location", "file:///etc/passwd"}}); });
  auto client = make_client();
  const auto response = client.get(server.origin() + "/");
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, ErrorKind::protocol) << response.error().message;
}

TEST(BlockingClientCodings, UndoesGzipAndChunked) {
  const std::string text = some_text(200'000);
  struct Case {
    const char* name;
    Reply reply;
  };
  const std::vector<Case> cases = {
      {"gzip", answer(200, http_test::gzip(text), {{"Content-Encoding", "gzip"}})},
      {"chunked", answer(200, http_test::chunked({text.substr(0, 1), text.substr(1, 70'000), text.substr(70'001)}),
                         {{"Transfer-Encoding", "chunked"}})},
      {"gzip and chunked",
       [&] {
         const std::string packed = http_test::gzip(text);
         return answer(200, http_test::chunked({packed.substr(0, 10), packed.substr(10)}),
                       {{"Content-Encoding", "gzip"}, {"Transfer-Encoding", "chunked"}});
       }()},
      {"GZIP", answer(200, http_test::gzip(text), {{"Content-Encoding", "GZIP"}})},
      {"x-gzip", answer(200, http_test::gzip(text), {{"Content-Encoding", "x-gzip"}})},
      {"gzip and identity", answer(200, http_test::gzip(text), {{"Content-Encoding", "identity, gzip"}})},
      {"two gzip members",
       answer(200, http_test::gzip(text.substr(0, 1000)) + http_test::gzip(text.substr(1000)), {{"Content-Encoding", "gzip"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server([&](const Request&) { return c.reply; });
    auto client = make_client();
    const auto response = client.get(server.origin() + "/");
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->body.size(), text.size());
    EXPECT_TRUE(response->body == text);
  }
}

TEST(BlockingClientCodings, OtherContentCodingsAreHandedOverAsTheyCame) {
  // Only gzip alone is asked for and undone; the client fails on no coding it does not know.
  const std::string zipped = http_test::gzip("{\"state\":\"green\"}");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"deflate", "{\"state\":\"green\"}"},
      {"br", "\x0b\x02\x80 plain bytes \x03"},
      {"zstd", "\x28\xb5\x2f\xfd not really zstd"},
      {"compress", "whatever"},
      {"x-never-heard-of", "whatever"},
      {"gzip, br", zipped},    // a stack of codings is left whole
      {"gzip, gzip", zipped},
  };
  for (const auto& [coding, bytes] : cases) {
    SCOPED_TRACE(coding);
    TestServer server([&](const Request&) { return answer(200, bytes, {{"Content-Encoding", coding}}); });
    auto client = make_client();
    const auto response = client.get(server.origin() + "/");
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_TRUE(response->body == bytes);
    EXPECT_EQ(response->header("content-encoding"), coding);
  }
}

TEST(BlockingClientLimits, BodyUpToTheLimitIsKeptOneByteMoreFails) {
  constexpr std::size_t limit = 1000;
  struct Case {
    const char* name;
    Reply reply;
    bool fits;
  };
  const std::string exact = some_text(limit);
  const std::string over = some_text(limit + 1);
  const std::vector<Case> cases = {
      {"exactly the limit", answer(200, exact), true},
      {"exactly the limit, gzip", answer(200, http_test::gzip(exact), {{"Content-Encoding", "gzip"}}), true},
      {"one byte more", answer(200, over), false},
      {"one byte more, chunked", answer(200, http_test::chunked({over}), {{"Transfer-Encoding", "chunked"}}), false},
      {"one byte more once unzipped", answer(200, http_test::gzip(over), {{"Content-Encoding", "gzip"}}), false},
      {"far more", answer(200, some_text(4'000'000)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server([&](const Request&) { return c.reply; });
    ClientOptions options;
    options.body_limit = limit;
    auto client = make_client(options);
    const auto response = client.get(server.origin() + "/");
    if (c.fits) {
      ASSERT_TRUE(response) << response.error().message;
      EXPECT_EQ(response->body.size(), limit);
    } else {
      ASSERT_FALSE(response);
      EXPECT_EQ(response.error().kind, ErrorKind::too_large) << response.error().message;
    }
  }
}

TEST(BlockingClientLimits, ARequestsOwnLimitOnlyTightensTheClients) {
  TestServer server([](const Request& request) { return answer(200, std::string(std::stoul(request.target.substr(1)), 'x')); });
  struct Case {
    std::optional<std::size_t> client_limit, request_limit;
    std::size_t size;
    bool fits;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 10, 10, true}, {std::nullopt, 10, 11, false}, {5, 10, 6, false},
      {5, std::nullopt, 5, true},   {100, 10, 11, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.client_limit.value_or(0)) + "/" + std::to_string(c.request_limit.value_or(0)) + " " +
                 std::to_string(c.size));
    ClientOptions options;
    options.body_limit = c.client_limit;
    auto client = make_client(options);
    const auto response = client.get(server.origin() + "/" + std::to_string(c.size), {}, c.request_limit);
    EXPECT_EQ(response.has_value(), c.fits);
    if (!response) {
      EXPECT_EQ(response.error().kind, ErrorKind::too_large);
    }
    // The client's own limit is back for the next request.
    const auto next = client.get(server.origin() + "/" + std::to_string(c.client_limit.value_or(50)));
    EXPECT_TRUE(next) << next.error().message;
  }
}

// Collects what get_into() hands over; refuses bodies of some statuses, or
// any write after `fail_after` bytes.
class RecordingSink final : public shell::http::BodySink {
 public:
  bool wants_body(const shell::http::Response& head) override {
    heads.push_back(head.status);
    return head.status < 400;
  }
  shell::Result<void> write(std::string_view bytes) override {
    if (fail_after && body.size() + bytes.size() > *fail_after) return shell::fail("the disk is full");
    body.append(bytes);
    return {};
  }
  std::vector<long> heads;
  std::string body;
  std::optional<std::size_t> fail_after;
};

TEST(BlockingClientSink, TakesTheBodyAsItCameAndNeverAsksForACoding) {
  const std::string text = some_text(300'000);
  const std::string zipped = http_test::gzip(text);
  struct Case {
    const char* name;
    Reply reply;
    std::string body;  // what the sink gets
  };
  const std::vector<Case> cases = {
      {"plain", answer(200, text), text},
      {"chunked", answer(200, http_test::chunked({text.substr(0, 5), text.substr(5)}), {{"Transfer-Encoding", "chunked"}}),
       text},
      // A coding it did not ask for is not undone: a gzip package stays one.
      {"gzip", answer(200, zipped, {{"Content-Encoding", "gzip"}}), zipped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server([&](const Request&) { return c.reply; });
    auto client = make_client();
    RecordingSink sink;
    const auto response = client.get_into(server.origin() + "/", {}, sink);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_TRUE(response->body.empty());
    EXPECT_EQ(sink.body.size(), c.body.size());
    EXPECT_TRUE(sink.body == c.body);
    EXPECT_EQ(server.requests().at(0).header("accept-encoding"), "identity");
  }
}

TEST(BlockingClientSink, AnUnwantedBodyIsLeftUnreadAndRefusalsAndTheLimitStopTheRequest) {
  TestServer server([](const Request& request) {
    if (request.target == "/missing") return answer(404, some_text(4'000'000));
    return answer(200, some_text(std::stoul(request.target.substr(1))));
  });
  auto client = make_client();
  {
    RecordingSink sink;
    const auto response = client.get_into(server.origin() + "/missing", {}, sink);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 404);
    EXPECT_EQ(sink.heads, std::vector<long>{404});
    EXPECT_TRUE(sink.body.empty());
    EXPECT_LT(server.bytes_sent(), std::size_t(3'000'000)) << "the unwanted body was read";
  }
  struct Case {
    std::size_t size;
    std::optional<std::size_t> fail_after;
    std::optional<ErrorKind> kind;  // none: served
  };
  const std::vector<Case> cases = {
      {1000, std::nullopt, std::nullopt},
      {1001, std::nullopt, ErrorKind::too_large},
      {100'000, 50'000, ErrorKind::sink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    RecordingSink sink;
    sink.fail_after = c.fail_after;
    const auto response = client.get_into(server.origin() + "/" + std::to_string(c.size), {}, sink, 1000 + (c.fail_after ? 1'000'000 : 0));
    if (!c.kind) {
      ASSERT_TRUE(response) << response.error().message;
      EXPECT_EQ(sink.body.size(), c.size);
      continue;
    }
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, *c.kind) << response.error().message;
    if (c.kind == ErrorKind::sink) {
      EXPECT_EQ(response.error().message, "the disk is full");
    }
    EXPECT_LE(sink.body.size(), 1000 + (c.fail_after ? 50'000u : 0u));
  }
  // The client goes on after each of these.
  RecordingSink sink;
  ASSERT_TRUE(client.get_into(server.origin() + "/10", {}, sink));
  EXPECT_EQ(sink.body.size(), 10u);
}

TEST(BlockingClientWire, SendsOnlyTheDefaultHeadersAndIgnoresProxySettings) {
  // A proxy that is not there: using it would fail the request.
  const ScopedEnv env({{"http_proxy", "http://127.0.0.1:9"}, {"HTTPS_PROXY", "http://127.0.0.1:9"},
                       {"ALL_PROXY", "http://127.0.0.1:9"}, {"all_proxy", "http://127.0.0.1:9"},
                       {"no_proxy", nullptr}, {"NO_PROXY", nullptr}});
  TestServer server([](const Request&) { return answer(200, "ok"); });
  auto client = make_client();
  const auto response = client.get(server.origin() + "/api?token=abc");
  ASSERT_TRUE(response) << response.error().message;
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const Request& request = requests[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/api?token=abc");
  std::multiset<std::string> names;
  for (const auto& [name, value] : request.headers) {
    std::string lowered = name;
    for (char& c : lowered) c = char(std::tolower(static_cast<unsigned char>(c)));
    names.insert(lowered);
  }
  EXPECT_EQ(names, (std::multiset<std::string>{"host", "user-agent", "accept", "accept-encoding"}));
  EXPECT_EQ(request.header("host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(request.header("user-agent"), std::string(shell::http::DEFAULT_USER_AGENT));
  EXPECT_EQ(request.header("accept"), "*/*");
  EXPECT_EQ(request.header("accept-encoding"), "gzip");
}

TEST(BlockingClientWire, CallerHeadersReplaceDefaultsAndCannotSmuggleLines) {
  TestServer server([](const Request&) { return answer(200, "ok"); });
  ClientOptions options;
  options.user_agent = "updater/2.0";
  auto client = make_client(options);
  const std::vector<Header> headers = {{"Accept", "application/json"}, {"X-Extra", "1"}, {"accept-encoding", "identity"}};
  ASSERT_TRUE(client.get(server.origin() + "/", headers));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("accept"), "application/json");
  EXPECT_EQ(requests[0].header("accept-encoding"), "identity");
  EXPECT_EQ(requests[0].header("x-extra"), "1");
  EXPECT_EQ(requests[0].header("user-agent"), "updater/2.0");
  std::size_t accepts = 0;
  std::size_t encodings = 0;
  for (const auto& header : requests[0].headers) {
    accepts += header.first == "Accept";
    encodings += header.first == "Accept-Encoding" || header.first == "accept-encoding";
  }
  EXPECT_EQ(accepts, 1u);
  EXPECT_EQ(encodings, 1u);

  for (const Header& bad : std::vector<Header>{{"X-A", "v\r\nCookie: stolen=1"}, {"X\r\nB", "v"}, {"", "v"}}) {
    const auto refused = client.get(server.origin() + "/", std::vector<Header>{bad});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::other);
  }
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(BlockingClientWire, KeepsNoCookies) {
  TestServer server([](const Request&) {
    return answer(200, "ok", {{"Set-Cookie", "session=secret; Path=/"}, {"Set-Cookie", "other=1"}});
  });
  auto client = make_client();
  ASSERT_TRUE(client.get(server.origin() + "/"));
  ASSERT_TRUE(client.get(server.origin() + "/"));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("cookie"), std::nullopt);
}

TEST(BlockingClientConnections, ReusesOneKeptAliveConnection) {
  TestServer server([](const Request&) { return answer(200, "ok"); });
  auto client = make_client();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(client.get(server.origin() + "/"));
  EXPECT_EQ(server.connections(), 1u);
}

TEST(BlockingClientConnections, RecoversWhenTheServerDropsAnIdleConnection) {
  // Odd answers are followed by the server closing the connection unannounced.
  int count = 0;
  TestServer server([&](const Request&) {
    Reply reply = answer(200, "ok");
    reply.close = ++count % 2 == 1;
    return reply;
  });
  auto client = make_client();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(client.get(server.origin() + "/"));
  EXPECT_EQ(server.requests().size(), 4u);
  EXPECT_EQ(server.connections(), 3u);
}

TEST(BlockingClientFailures, EachCarriesItsKind) {
  struct Case {
    const char* name;
    Reply reply;
    ErrorKind kind;
  };
  Reply truncated = answer(200, "0123456789");
  truncated.parts[0].bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789";
  truncated.close = true;
  Reply garbage{{{std::chrono::milliseconds(0), "this is not http\r\n\r\n"}}, true, false};
  Reply nothing{{}, true, false};
  const std::vector<Case> cases = {
      {"body cut short", truncated, ErrorKind::read},
      {"broken gzip", answer(200, "not gzip at all", {{"Content-Encoding", "gzip"}}), ErrorKind::read},
      {"gzip cut short", [] {
         const std::string packed = http_test::gzip(some_text(5000));
         return answer(200, packed.substr(0, packed.size() - 4), {{"Content-Encoding", "gzip"}});
       }(), ErrorKind::read},
      {"gzip with garbage after it", answer(200, http_test::gzip("fine") + "garbage", {{"Content-Encoding", "gzip"}}),
       ErrorKind::read},
      {"not http", garbage, ErrorKind::protocol},
      {"closed without an answer", nothing, ErrorKind::protocol},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server([&](const Request&) { return c.reply; });
    auto client = make_client();
    const auto response = client.get(server.origin() + "/");
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, c.kind) << response.error().message;
    EXPECT_FALSE(response.error().message.empty());
  }
}

TEST(BlockingClientFailures, RefusedConnectionIsAConnectError) {
  // A port that was just free: nothing listens there.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(probe);
  auto client = make_client();
  const auto response = client.get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, ErrorKind::connect) << response.error().message;
}

class BlockingClientTls : public ::testing::Test {
 protected:
  const http_test::TestPki& pki = http_test::test_pki();
  TestServer server{[](const Request&) { return answer(200, "secure"); }, pki.server};

  shell::http::GetResult get_with(shell::http::TrustRoots trust, const std::string& host = "127.0.0.1") {
    ClientOptions options;
    options.trust = std::move(trust);
    auto client = make_client(options);
    return client.get("https://" + host + ":" + std::to_string(server.port()) + "/");
  }
};

TEST_F(BlockingClientTls, TrustsTheGivenRootsAndNothingElse) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    const auto trusted = get_with(PemRoots{pki.ca_pem}, host);
    ASSERT_TRUE(trusted) << host << ": " << trusted.error().message;
    EXPECT_EQ(trusted->body, "secure");
  }
  // The environment's store does not widen a given set of roots, nor does a TLS
  // session that a client of other roots made with the same server.
  const ScopedEnv env({{"SSL_CERT_FILE", pki.ca_file.c_str()}, {"SSL_CERT_DIR", pki.dir.c_str()}});
  const auto refused = get_with(PemRoots{pki.other_ca_pem});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::tls) << refused.error().message;
}

TEST_F(BlockingClientTls, SystemStoreIsTheEnvironmentsFileAndDirectory) {
  {
    const ScopedEnv env({{"SSL_CERT_FILE", pki.ca_file.c_str()}, {"SSL_CERT_DIR", nullptr}});
    const auto trusted = get_with(SystemStore{});
    ASSERT_TRUE(trusted) << trusted.error().message;
  }
  {
    // A directory of hashed roots, as c_rehash leaves it.
    const std::string dir = pki.dir + "/hashed";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(pki.ca_file, dir + "/ca.pem", std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(std::system(("openssl rehash " + dir + " >/dev/null 2>&1").c_str()), 0);
    const std::string other = pki.dir + "/other-ca.pem";
    const ScopedEnv env({{"SSL_CERT_FILE", other.c_str()}, {"SSL_CERT_DIR", dir.c_str()}});
    const auto trusted = get_with(SystemStore{});
    ASSERT_TRUE(trusted) << trusted.error().message;
  }
  {
    const ScopedEnv env({{"SSL_CERT_FILE", nullptr}, {"SSL_CERT_DIR", nullptr}});
    const auto refused = get_with(SystemStore{});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::tls) << refused.error().message;
  }
}

TEST(BlockingClientTlsEnds, AConnectionClosedWithoutTheCloseAlertIsNoEndOfBody) {
  const auto& pki = http_test::test_pki();
  int count = 0;
  TestServer server(
      [&](const Request& request) {
        Reply reply = answer(200, "ok");
        if (request.target == "/chunked-cut") {
          reply = answer(200, http_test::chunked({"0123456789"}), {{"Transfer-Encoding", "chunked"}});
          reply.parts[0].bytes.resize(reply.parts[0].bytes.size() - 5);  // no last chunk
        } else if (request.target == "/length-cut") {
          reply.parts[0].bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789";
        } else {
          // A whole answer, then the kept connection dropped unannounced now and then.
          reply.close = ++count % 2 == 1;
        }
        reply.abrupt = request.target != "/" || reply.close;
        return reply;
      },
      pki.server);
  ClientOptions options;
  options.trust = PemRoots{pki.ca_pem};
  auto client = make_client(options);
  for (const char* cut : {"/chunked-cut", "/length-cut"}) {
    const auto response = client.get(server.origin() + cut);
    ASSERT_FALSE(response) << cut << ": a whole answer: " << response->body;
    EXPECT_EQ(response.error().kind, ErrorKind::read) << cut << ": " << response.error().message;
  }
  for (int i = 0; i < 4; ++i) {
    const auto response = client.get(server.origin() + "/");
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->body, "ok");
  }
}

TEST_F(BlockingClientTls, SystemStoreSkipsWhatItCannotReadAndReadsEveryDirectory) {
  namespace fs = std::filesystem;
  const fs::path root = pki.dir + "/store";
  fs::remove_all(root);
  fs::create_directories(root / "bad");
  fs::create_directories(root / "good");
  // Roots a store may hold beside the real one: unreadable or broken entries.
  fs::copy_file(pki.ca_file, root / "good/ca.pem");
  ASSERT_EQ(std::system(("openssl rehash " + (root / "good").string() + " >/dev/null 2>&1").c_str()), 0);
  fs::create_directories(root / "bad/0badbad0.0");                               // a directory
  ASSERT_EQ(::mkfifo((root / "bad/0badbad0.1").c_str(), 0600), 0);               // a FIFO: reading would block
  fs::create_symlink(root / "gone.pem", root / "bad/0badbad0.2");               // dangling
  std::string broken = pki.other_ca_pem;
  broken[broken.size() / 2] = broken[broken.size() / 2] == 'A' ? 'B' : 'A';      // corrupt base64
  std::ofstream(root / "bad/0badbad0.3") << broken;
  std::ofstream(root / "bad/0badbad0.4") << "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n";
  // One file: a broken block, then an unterminated block, then the good root.
  std::ofstream(root / "bundle.pem") << broken << "-----BEGIN CERTIFICATE-----\nMIIB\n" << pki.ca_pem;

  struct Case {
    std::string file, dirs;
    bool trusted;
  };
  const std::string bad = (root / "bad").string();
  const std::string good = (root / "good").string();
  const std::string none = (root / "none.pem").string();
  const std::vector<Case> cases = {
      {(root / "bundle.pem").string(), bad, true},
      {(root / "bad/0badbad0.3").string(), bad + ":" + good, true},
      {none, "/nonexistent::" + bad + ":" + good + ":", true},
      {none, bad, false},
      {(root / "bad/0badbad0.1").string(), bad, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " " + c.dirs);
    const ScopedEnv env({{"SSL_CERT_FILE", c.file.c_str()}, {"SSL_CERT_DIR", c.dirs.c_str()}});
    const auto response = get_with(SystemStore{});
    EXPECT_EQ(response.has_value(), c.trusted) << (response ? "" : response.error().message);
  }
}

TEST_F(BlockingClientTls, ASystemStoreIsReadOnceWhateverItGave) {
  const std::string none = pki.dir + "/none.pem";
  ClientOptions options;
  options.trust = SystemStore{};
  std::optional<BlockingClient> failed, trusting;
  {
    const ScopedEnv env({{"SSL_CERT_FILE", none.c_str()}, {"SSL_CERT_DIR", "/nonexistent"}});
    failed.emplace(make_client(options));
    EXPECT_FALSE(failed->get(server.origin() + "/"));
  }
  {
    const ScopedEnv env({{"SSL_CERT_FILE", pki.ca_file.c_str()}, {"SSL_CERT_DIR", "/nonexistent"}});
    trusting.emplace(make_client(options));
    EXPECT_TRUE(trusting->get(server.origin() + "/"));
    const auto still = failed->get(server.origin() + "/");
    ASSERT_FALSE(still) << "the store was read again";
    EXPECT_EQ(still.error().kind, ErrorKind::tls);
  }
  const ScopedEnv env({{"SSL_CERT_FILE", none.c_str()}, {"SSL_CERT_DIR", "/nonexistent"}});
  EXPECT_TRUE(trusting->get(server.origin() + "/")) << "the store was read again";
}

TEST_F(BlockingClientTls, ReusesTheTlsConnection) {
  ClientOptions options;
  options.trust = PemRoots{pki.ca_pem};
  auto client = make_client(options);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(client.get(server.origin() + "/"));
  EXPECT_EQ(server.connections(), 1u);
}

TEST(BlockingClientHttpsOnly, AsksNoPlainAddressFirstOrAfterARedirect) {
  const auto& pki = http_test::test_pki();
  TestServer plain([](const Request&) { return answer(200, "plain"); });
  std::string secure_origin;
  TestServer secure(
      [&](const Request& request) {
        if (request.target == "/to-plain") return answer(302, "", {{"Location", plain.origin() + "/"}});
        if (request.target == "/to-plain-in-capitals") return answer(307, "", {{"Location", "HTTP://127.0.0.1:" + std::to_string(plain.port()) + "/"}});
        if (request.target == "/to-secure") return answer(301, "", {{"Location", secure_origin + "/"}});
        return answer(200, "secure");
      },
      pki.server);
  secure_origin = secure.origin();
  struct Case {
    std::string url;
    bool https_only;
    std::optional<std::string> body;  // none: refused as insecure
  };
  const std::vector<Case> cases = {
      {plain.origin() + "/", true, std::nullopt},
      {"HTTP://127.0.0.1:" + std::to_string(plain.port()) + "/", true, std::nullopt},
      {secure.origin() + "/to-plain", true, std::nullopt},
      {secure.origin() + "/to-plain-in-capitals", true, std::nullopt},
      {secure.origin() + "/to-secure", true, "secure"},
      {secure.origin() + "/to-plain", false, "plain"},
  };
  std::size_t plain_requests = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + (c.https_only ? " (https only)" : ""));
    ClientOptions options;
    options.trust = PemRoots{pki.ca_pem};
    options.https_only = c.https_only;
    auto client = make_client(options);
    const auto response = client.get(c.url);
    if (c.body) {
      ASSERT_TRUE(response) << response.error().message;
      EXPECT_EQ(response->body, *c.body);
      plain_requests += *c.body == "plain";
    } else {
      ASSERT_FALSE(response);
      EXPECT_EQ(response.error().kind, ErrorKind::insecure) << response.error().message;
    }
    EXPECT_EQ(plain.requests().size(), plain_requests) << "the plain server was asked";
  }
}

TEST(BlockingClientCreate, RefusesAnEmptySetOfRoots) {
  ClientOptions options;
  options.trust = PemRoots{""};
  EXPECT_FALSE(BlockingClient::create(options));
}

}  // namespace
