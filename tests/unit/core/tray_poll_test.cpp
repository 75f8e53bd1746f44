// The tray poll's cycle: marker search and UTF-8 decoding as tables, then
// poll_once with the poll's real client against a server on 127.0.0.1.
#include "src/lib/tray_poll.hpp"

#include <algorithm>
#include <mutex>

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "src/lib/tray_poll/poll_roots.hpp"
#include "tests/unit/http/alpn_server.hpp"
#include "tests/unit/http/test_server.hpp"

namespace {

using http_test::answer;
using http_test::Reply;
using http_test::Request;
using http_test::TestServer;
using qelm::poll_once;

// Builds an answer whose marker is followed by the word, e.g. "green" gives
// {"state":"green","n":1}.
std::string state_body(std::string_view word) { return "{\"state\":\"" + std::string(word) + "\",\"n\":1}"; }

// Turns a failed make_poll_client into an exception so the test stops there; the system store is
// the default roots, and the TLS tests pass their own.
shell::http::BlockingClient poll_client(shell::http::TrustRoots roots = shell::http::SystemStore{}) {
  auto client = qelm::make_poll_client(std::move(roots));
  if (!client) throw std::runtime_error(client.error().message);
  return std::move(*client);
}

// The token is appended to the query unchanged after the fixed path.
TEST(TrayEndpoint, IsTheOriginThePathAndTheToken) {
  EXPECT_EQ(qelm::tray_endpoint("https://api.qelm.example", "0123456789abcdef"),
            "https://api.qelm.example/api/desktop/tray?token=0123456789abcdef");
}

TEST(ExtractTrayState, FollowsTheMarkerVerbatim) {
  struct Case {
    std::string text;
    std::optional<std::string> state;
  };
  // The rows show the search is plain text: the exact bytes "state":" and then everything up to
  // the next quote, with no JSON parsing, unescaping, trimming or case folding.
  const std::vector<Case> cases = {
      {R"({"state":"green"})", "green"},
      {R"({"state":"red","other":{"state":"green"}})", "red"},  // the first member wins
      {R"({"state":"green)", "green"},                            // ends right after the value
      {R"({"state": "green"})", std::nullopt},                    // a space is no marker
      {R"({"state":""})", std::nullopt},                          // empty
      {R"({"state":")", std::nullopt},                            // marker at the very end
      {R"({"state":"\u0067reen"})", R"(\u0067reen)"},            // escapes are not undone
      {R"({"state":"gr\"een"})", R"(gr\)"},                       // up to the next quote, escaped or not
      {R"({"state":"GREEN"})", "GREEN"},                          // case kept
      {R"({"state":" green "})", " green "},                      // no trimming
      {R"({"State":"green"})", std::nullopt},                     // the marker's case matters
      {R"({"tray":{"state":"yellow"}})", "yellow"},               // anywhere in the text
      {"", std::nullopt},
      {"plain text", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qelm::extract_tray_state(c.text), c.state) << c.text;
  }
}

TEST(DecodeUtf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    std::string bytes;
    std::string text;
  };
  // Each maximal ill-formed subpart becomes one U+FFFD; when a byte cannot continue the current
  // sequence, one replacement is written and that byte is read afresh, which is why ASCII and a
  // new lead byte survive.
  const std::vector<Case> cases = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
      {"\x80", r},                            // lone continuation byte
      {"\xC0\x80", r + r},                    // overlong: C0 is never a lead
      {"\xC1\xBF", r + r},
      {"\xE0\x80\x80", r + r + r},            // overlong three-byte form
      {"\xED\xA0\x80", r + r + r},            // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},    // above U+10FFFF
      {"\xF5\x80", r + r},
      {"\xFF", r},
      {"\xE2\x82", r},                        // cut short at the end: one replacement
      {"\xE2\x82" "A", r + "A"},              // cut short by ASCII, which is kept
      {"\xF0\x9F\x98" "x", r + "x"},
      {"\xE2\xE2\x82\xAC", r + "\xE2\x82\xAC"},  // the breaking byte starts the next sequence
      // The example of the Unicode standard's recommended practice.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + r + r + r + "b" + r + "c" + r + r + "d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qelm::decode_utf8_lossy(c.bytes), c.text) << ::testing::PrintToString(c.bytes);
  }
}

TEST(PollRoots, AreWellFormedCertificates) {
  const std::string_view pem = qelm::poll_ca_roots();
  std::size_t markers = 0;
  // Counts every BEGIN marker, advancing one byte past each hit so the same marker is not found
  // again.
  for (auto at = pem.find("-----BEGIN CERTIFICATE-----"); at != std::string_view::npos;
       at = pem.find("-----BEGIN CERTIFICATE-----", at + 1)) {
    ++markers;
  }
  BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
  std::size_t parsed = 0;
  // Parsing stops at the first block that fails, so equal counts mean every marked block is a
  // valid certificate.
  while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    ++parsed;
    X509_free(certificate);
  }
  BIO_free(bio);
  EXPECT_GT(markers, 0u);
  EXPECT_EQ(parsed, markers);
}

// poll_once against a scripted server: each request takes the next reply.
class PollOnce : public ::testing::Test {
 protected:
  // Guards script and next, which both the server's handler and play touch.
  std::mutex mutex;
  std::vector<Reply> script;
  std::size_t next = 0;
  // Once the script runs out, every further request gets a 500.
  TestServer server{[this](const Request&) {
    std::lock_guard lock(mutex);
    return next < script.size() ? script[next++] : answer(500);
  }};
  // Declared after server because members are initialised in declaration order and the URL needs
  // the server's origin.
  std::string url = qelm::tray_endpoint(server.origin(), "0123456789abcdef");

  // Replaces the script and restarts at its first reply; the server keeps running between cases.
  void play(std::vector<Reply> replies) {
    std::lock_guard lock(mutex);
    script = std::move(replies);
    next = 0;
  }
};

// A 3xx that is not followed, 302 without a Location and 300 even with one, is searched like a
// 200, while 404 and 500 bodies are not. Each case uses a new client and an empty last, so any
// state found is new and posted.
TEST_F(PollOnce, EveryAnswerBelow400IsSearchedAndErrorsAreNot) {
  struct Case {
    const char* name;
    Reply reply;
    std::optional<std::string> posted;
  };
  const std::vector<Case> cases = {
      {"200", answer(200, state_body("green")), "green"},
      {"200 without a marker", answer(200, R"({"status":"ok"})"), std::nullopt},
      {"204", answer(204), std::nullopt},
      {"302 without a location", answer(302, state_body("yellow")), "yellow"},
      {"300 with a location", answer(300, state_body("red"), {{"Location", "/elsewhere"}}), "red"},
      {"404", answer(404, state_body("green")), std::nullopt},
      {"500", answer(500, state_body("green")), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    play({c.reply});
    auto client = poll_client();
    std::string last;
    // last becomes what was posted and stays empty when nothing is.
    EXPECT_EQ(poll_once(client, url, last), c.posted);
    EXPECT_EQ(last, c.posted.value_or(""));
  }
}

TEST_F(PollOnce, BodyOfExactlyTheLimitIsSearchedOneByteMoreIsSkipped) {
  const std::string tail = "\"state\":\"green\"";
  // Spaces pad the body to exactly TRAY_POLL_BODY_LIMIT, 10 × 1024 × 1024 bytes; the second answer
  // is one byte longer and is skipped whole although its marker is there.
  const std::string exact = std::string(qelm::TRAY_POLL_BODY_LIMIT - tail.size(), ' ') + tail;
  ASSERT_EQ(exact.size(), 10'485'760u);
  play({answer(200, exact), answer(200, " " + exact)});
  auto client = poll_client();
  std::string last;
  EXPECT_EQ(poll_once(client, url, last), "green");
  // Cleared so that finding green again would count as new and be posted.
  last.clear();
  EXPECT_EQ(poll_once(client, url, last), std::nullopt);
  EXPECT_EQ(last, "");
}

TEST_F(PollOnce, GzipAndChunkedAnswersAreUndone) {
  const std::string body = state_body("yellow");
  play({answer(200, http_test::gzip(state_body("green")), {{"Content-Encoding", "gzip"}}),
        // The marker is split between two chunks.
        answer(200, http_test::chunked({body.substr(0, 5), body.substr(5)}), {{"Transfer-Encoding", "chunked"}})});
  auto client = poll_client();
  std::string last;
  // The gzip body is unpacked before the search, and the two chunks are joined first, so the
  // marker split across them is still found.
  EXPECT_EQ(poll_once(client, url, last), "green");
  EXPECT_EQ(poll_once(client, url, last), "yellow");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The client asks for gzip, which is the only coding it unpacks.
  EXPECT_EQ(requests[0].header("accept-encoding"), "gzip");
}

TEST_F(PollOnce, OnlyGzipIsUndoneAnyOtherCodingIsSearchedAsSent) {
  struct Case {
    const char* coding;
    std::string body;
    std::optional<std::string> posted;
  };
  const std::vector<Case> cases = {
      {"deflate", state_body("green"), "green"},
      {"br", state_body("red"), "red"},
      {"zstd", state_body("yellow"), "yellow"},
      {"x-never-heard-of", state_body("gray"), "gray"},
      {"gzip", http_test::gzip(state_body("green")), "green"},
      {"x-gzip", http_test::gzip(state_body("red")), "red"},
      // Not undone: the coded bytes hold no marker.
      {"deflate", http_test::gzip(state_body("green")), std::nullopt},
  };
  // Only gzip and x-gzip are unpacked; deflate, br, zstd and unknown codings are searched as raw
  // bytes, which here are plain JSON.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coding);
    play({answer(200, c.body, {{"Content-Encoding", c.coding}})});
    auto client = poll_client();
    std::string last;
    EXPECT_EQ(poll_once(client, url, last), c.posted);
  }
}

TEST_F(PollOnce, ABrokenGzipBodyEndsTheCycleAndTheNextOneWorks) {
  auto gzipped = [](std::string packed) { return answer(200, std::move(packed), {{"Content-Encoding", "gzip"}}); };
  // Every byte of the state is there, only the member's closing check sums are missing.
  const std::string whole = http_test::gzip(state_body("red") + std::string(5000, ' '));
  play({gzipped(http_test::gzip(state_body("green"))),
        gzipped("not gzip at all"),
        gzipped(whole.substr(0, whole.size() - 8)),
        gzipped(http_test::gzip(state_body("red")) + "trailing junk"),
        gzipped(whole)});
  auto client = poll_client();
  std::string last;
  std::vector<std::optional<std::string>> posted;
  // Garbage, a stream missing its last eight bytes, and trailing bytes after a valid member each
  // end the cycle with no state, even when every byte of the state was readable. The same client
  // then reads the fifth answer whole.
  for (int i = 0; i < 5; ++i) posted.push_back(poll_once(client, url, last));
  EXPECT_EQ(posted, (std::vector<std::optional<std::string>>{"green", std::nullopt, std::nullopt, std::nullopt, "red"}));
  EXPECT_EQ(last, "red");
}

TEST_F(PollOnce, FourRedirectsAreFollowedAFifthEndsTheCycle) {
  // Odd hops answer 307 and even hops 301, each pointing back at url with a hop number.
  auto redirect = [&](int n) { return answer(n % 2 ? 307 : 301, "", {{"location", url + "&hop=" + std::to_string(n)}}); };
  play({redirect(1), redirect(2), redirect(3), redirect(4), answer(200, state_body("green")),
        redirect(1), redirect(2), redirect(3), redirect(4), redirect(5), answer(200, state_body("red"))});
  auto client = poll_client();
  std::string last;
  // Four hops and then 200 give green; in the second cycle the fifth hop ends it, so 5 + 5 = 10
  // requests reach the server and the final red answer is never fetched.
  EXPECT_EQ(poll_once(client, url, last), "green");
  EXPECT_EQ(poll_once(client, url, last), std::nullopt);
  EXPECT_EQ(last, "green");
  EXPECT_EQ(server.requests().size(), 10u);
}

TEST_F(PollOnce, BrokenAnswersEndTheCycle) {
  // truncated sends headers promising 200 body bytes and then far fewer; nothing sends no bytes at
  // all.
  Reply truncated{{{std::chrono::milliseconds(0), "HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n{\"state\":\"red\""}}, true, false};
  Reply nothing{{}, true, false};
  play({answer(200, state_body("green")), truncated, nothing, answer(200, "{\"state\":\"gr\xFF" "en\"}")});
  auto client = poll_client();
  std::string last;
  EXPECT_EQ(poll_once(client, url, last), "green");
  // Both broken answers leave last at green, so a later green would not be posted again.
  EXPECT_EQ(poll_once(client, url, last), std::nullopt);
  EXPECT_EQ(poll_once(client, url, last), std::nullopt);
  EXPECT_EQ(last, "green");
  // Bytes that are not UTF-8 reach the state as U+FFFD.
  EXPECT_EQ(poll_once(client, url, last), "gr\xEF\xBF\xBD" "en");
}

TEST_F(PollOnce, PostsAStateOnlyWhenThePolledValueChanges) {
  play({
      answer(200, state_body("gray")),   // the first state is posted, even gray
      answer(200, state_body("gray")),
      answer(200, state_body("red")),
      answer(500),                       // an outage, then a broken answer
      Reply{{{std::chrono::milliseconds(0), "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n{"}}, true, false},
      answer(200, R"({"state":""})"),    // an empty value changes nothing
      answer(200, state_body("red")),    // the same state after it: not posted again
      answer(200, state_body("RED")),    // another spelling is another state
      answer(200, state_body("red")),
  });
  auto client = poll_client();
  std::string last;
  std::vector<std::optional<std::string>> posted;
  // Only changes are posted: gray first, then red. The outage, broken answer and empty value post
  // nothing and leave last at red, so the next red is not new; RED differs by case and is posted,
  // and then red again.
  for (int i = 0; i < 9; ++i) posted.push_back(poll_once(client, url, last));
  const std::vector<std::optional<std::string>> expected = {
      "gray", std::nullopt, "red", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "RED", "red"};
  EXPECT_EQ(posted, expected);
  EXPECT_EQ(last, "red");
}

TEST_F(PollOnce, TwentyPollsShareOneKeptAliveConnectionAndSendNoCookie) {
  std::vector<Reply> replies;
  for (int i = 0; i < 20; ++i) {
    replies.push_back(answer(200, state_body("green"), {{"Set-Cookie", "session=s" + std::to_string(i) + "; Path=/"}}));
  }
  play(std::move(replies));
  auto client = poll_client();
  std::string last;
  int posts = 0;
  // The state stays green, so only the first poll posts.
  for (int i = 0; i < 20; ++i) posts += poll_once(client, url, last).has_value();
  EXPECT_EQ(posts, 1);
  // All 20 polls reuse one kept-alive connection.
  EXPECT_EQ(server.connections(), 1u);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 20u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.target, "/api/desktop/tray?token=0123456789abcdef");
    // Only the client's defaults: no cookie, no credentials, nothing of the program's.
    std::vector<std::string> names;
    for (const auto& header : request.headers) names.push_back(header.first);
    // Names are sorted so the comparison does not depend on header order, and the Set-Cookie
    // values sent earlier never come back.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Accept-Encoding", "Host", "User-Agent"}));
    EXPECT_EQ(request.header("user-agent"), std::string(shell::http::DEFAULT_USER_AGENT));
    EXPECT_EQ(request.header("accept"), "*/*");
  }
}

// A client given the test CA as its root reaches the server. The client made with the built-in
// roots fails before sending anything, so the server records only the first request.
TEST(PollOverTls, TrustsTheGivenRootsAndRefusesAServerOutsideTheBuiltInOnes) {
  const auto& pki = http_test::test_pki();
  TestServer server([](const Request&) { return answer(200, state_body("green")); }, pki.server);
  const std::string url = qelm::tray_endpoint(server.origin(), "0123456789abcdef");
  std::string last;
  auto trusting = poll_client(shell::http::PemRoots{pki.ca_pem});
  EXPECT_EQ(poll_once(trusting, url, last), "green");
  last.clear();
  auto builtin = qelm::make_poll_client();
  ASSERT_TRUE(builtin) << builtin.error().message;
  EXPECT_EQ(poll_once(*builtin, url, last), std::nullopt);
  EXPECT_EQ(server.requests().size(), 1u) << "the untrusted server never saw a request";
}

// Against a server that prefers h2: the poll speaks HTTP/1.1, and a stall ends
// within the poll's own limit there too.
TEST(PollOverTls, AServerThatOffersH2IsPolledInHttp11AndItsStallEndsTheCycle) {
  http_test::AlpnServer server;
  // The server picks h2 for a client that offers it, so the later HTTP/1.1 check shows the poll
  // does not offer h2.
  ASSERT_EQ(server.protocol_for_an_h2_client(), "h2");
  auto client = poll_client(shell::http::PemRoots{http_test::test_pki().ca_pem});
  std::string last;
  EXPECT_EQ(poll_once(client, server.origin() + "/tray", last), "green");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(poll_once(client, server.origin() + "/stall", last), std::nullopt);
  const double elapsed = http_test::seconds_since(start);
  // The stall takes between 9 and 15 seconds, which bounds the poll's own time limit on this
  // connection.
  EXPECT_GE(elapsed, 9.0);
  EXPECT_LT(elapsed, 15.0);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  http_test::expect_http11(requests);
}

// The one slow test: a server that accepts and never answers.
TEST(PollTiming, ServerThatNeverAnswersEndsTheCycleAfterTheTimeout) {
  // The server accepts and never answers, so only the poll's timeout ends the cycle, after 9 to 20
  // seconds.
  TestServer server([](const Request&) { return Reply{{}, false, true}; });
  auto client = poll_client();
  std::string last = "green";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(poll_once(client, qelm::tray_endpoint(server.origin(), "0123456789abcdef"), last), std::nullopt);
  const double elapsed = http_test::seconds_since(start);
  EXPECT_GE(elapsed, 9.0);
  EXPECT_LT(elapsed, 20.0);
  // A timed-out cycle leaves the remembered state as it was.
  EXPECT_EQ(last, "green");
}

}  // namespace
