// The updater over its real HTTP transport, against servers on 127.0.0.1: an
// https server with a throw-away certificate (trusted through SSL_CERT_FILE)
// and a plain one that a hostile redirect would lead to.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#include "shell/update/http_update_transport.hpp"
#include "shell/update/updater.hpp"
#include "tests/unit/http/alpn_server.hpp"
#include "tests/unit/http/test_server.hpp"
#include "update_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using http_test::answer;
using http_test::Reply;
using http_test::Request;
using http_test::TestServer;
using shell::SemanticVersion;
using shell::update::HttpUpdateTransport;
using shell::update::Installation;
using shell::update::MANIFEST_BODY_LIMIT;
using shell::update::PackageKind;
using shell::update::SpawnProcessRunner;
using shell::update::TransportLimits;
using shell::update::Update;
using shell::update::Updater;
using shell::update::UpdaterConfig;
using shell::update::UpdaterSetup;
using update_test::MinisignKeys;
using update_test::read_file;
using update_test::TempDir;
using update_test::write_file;

// Served at /package by both servers and signed into signature_; a successful install is detected
// by reading the AppImage back and comparing it with these bytes.
const std::string PACKAGE = "new AppImage bytes";

// Version 0.2.0 is above the 0.1.0 that make() reports as current, so a check that reaches this
// manifest finds an update.
std::string manifest_for(const std::string& package_url, const std::string& signature) {
  return nlohmann::json{{"version", "0.2.0"}, {"url", package_url}, {"signature", signature}}.dump();
}

// Peak resident memory of this process so far, in MiB.
long peak_rss_mib() {
  // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB, for example 262144 KiB gives 256.
  // The value is the peak over the whole life of the process and never goes down.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// Each test gets a fresh plain server, a fresh https server and a fresh temp dir. The key pair is
// shared by the whole suite because generating it runs the minisign tool.
class UpdaterOverHttp : public testing::Test {
 protected:
  // Must run before any fixture is constructed, because the signature_ member initializer calls
  // keys_; googletest calls SetUpTestSuite before the first test of the suite.
  static void SetUpTestSuite() { keys_ = new MinisignKeys(); }
  static void TearDownTestSuite() { delete keys_; }

  void SetUp() override {
    // The previous value is kept so TearDown can put it back or unset it. Pointing at the test CA
    // lets the client accept the https server's throw-away certificate.
    const char* old = std::getenv("SSL_CERT_FILE");
    if (old) old_cert_file_ = old;
    ::setenv("SSL_CERT_FILE", http_test::test_pki().ca_file.c_str(), 1);
    // The "old" AppImage is executable by its owner; tests that expect a refusal assert afterwards
    // that it still reads "old".
    write_file(appimage_, "old", fs::perms::owner_all);
  }
  void TearDown() override {
    if (old_cert_file_) ::setenv("SSL_CERT_FILE", old_cert_file_->c_str(), 1);
    else ::unsetenv("SSL_CERT_FILE");
  }

  // Both servers answer /latest.json (pointing at their own /package) and /package;
  // the https one also redirects /to-plain/... and /to-secure/... to the same paths.
  Reply route(const Request& request, const std::string& own_origin) {
    // For example, "/to-secure/package" becomes a 302 to secure_origin_ + "/package", since
    // strlen("/to-secure") is 10 and the rest of the target is kept after the prefix.
    const std::string& target = request.target;
    for (const auto& [prefix, origin] : {std::pair{"/to-plain", &plain_origin_}, std::pair{"/to-secure", &secure_origin_}}) {
      if (target.starts_with(prefix)) return answer(302, "", {{"Location", *origin + target.substr(std::strlen(prefix))}});
    }
    // The manifest names the serving server's own /package, so a check that ends on the plain
    // server yields a plain-http download URL.
    if (target == "/latest.json") return answer(200, manifest_for(own_origin + "/package", signature_));
    if (target == "/package") return answer(200, PACKAGE);
    return answer(404);
  }

  // Each call replaces transport_, and the returned Updater refers to that transport, so the tests
  // use each Updater before making the next one.
  Updater make(const std::string& endpoint, bool insecure = false, TransportLimits limits = {},
               std::size_t package_limit = shell::update::PACKAGE_BODY_LIMIT) {
    UpdaterConfig config;
    config.endpoints = {endpoint};
    config.pubkey = keys_->public_key_base64();
    config.dangerous_insecure_transport_protocol = insecure;
    // The transport receives the same insecure flag as the config, so plain http is either allowed
    // in both places or refused in both.
    transport_.emplace("QELM/0.1.0 (updater)", insecure, limits);
    // temp_base points downloads into dir_/tmp, which lets the stalled-server and limit tests
    // check that a failed download leaves no file behind.
    UpdaterSetup setup{config, SemanticVersion::parse("0.1.0").value(),
                       Installation{PackageKind::AppImage, appimage_}, "QELM/0.1.0 (updater)",
                       {.temp_base = temp_base_}, package_limit};
    return Updater(std::move(setup), *transport_, runner_);
  }

  // A ready-made 0.2.0 update signed over PACKAGE, with the two unset fields left empty, so
  // download tests can skip the check step.
  Update update_at(const std::string& package_url) {
    return Update{"0.2.0", "0.1.0", {}, {}, package_url, signature_};
  }

  static MinisignKeys* keys_;
  std::optional<std::string> old_cert_file_;
  // Members are initialized in declaration order, so keys_ must already exist and
  // plain_origin_/secure_origin_ are declared before the servers whose handlers read them.
  std::string signature_ = keys_->signature_base64(PACKAGE);
  std::string plain_origin_, secure_origin_;
  // The plain server has no PKI and so speaks plain http. Its handler reads plain_origin_ only
  // when a request arrives, after the constructor body has filled it.
  TestServer plain_{[this](const Request& request) { return route(request, plain_origin_); }};
  TestServer secure_{[this](const Request& request) { return route(request, secure_origin_); },
                     http_test::test_pki().server};
  TempDir dir_;
  fs::path appimage_ = dir_ / "QELM.AppImage";
  // This relies on dir_ being declared above, so that the directory exists before the path is
  // used.
  fs::path temp_base_ = [this] {
    fs::create_directories(dir_ / "tmp");
    return dir_ / "tmp";
  }();
  // Kept optional so make() can rebuild the transport with new limits or a new insecure flag.
  std::optional<HttpUpdateTransport> transport_;
  SpawnProcessRunner runner_;

 public:
  // Origins are known only after the servers start listening, so they are copied here and not in
  // the member initializers.
  UpdaterOverHttp() {
    plain_origin_ = plain_.origin();
    secure_origin_ = secure_.origin();
  }
};
MinisignKeys* UpdaterOverHttp::keys_ = nullptr;

// A check that starts on https and is redirected to plain http must be refused before any request
// reaches the plain server, unless plain http is switched on.
TEST_F(UpdaterOverHttp, ManifestRedirectsThatLeaveHttpsAreRefused) {
  struct Case {
    const char* path;
    bool insecure;
    bool found;
    std::size_t plain_requests;
  };
  const std::vector<Case> cases = {
      {"/to-plain/latest.json", false, false, 0},
      {"/to-secure/latest.json", false, true, 0},
      // The loopback test build allows plain http, redirects included.
      {"/to-plain/latest.json", true, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.insecure ? " (plain http allowed)" : ""));
    // The servers live through all three cases, so the plain server's requests are counted as a
    // difference from the count before each case.
    const std::size_t before = plain_.requests().size();
    auto found = make(secure_origin_ + c.path, c.insecure).check();
    EXPECT_EQ(plain_.requests().size() - before, c.plain_requests);
    if (c.found) {
      ASSERT_TRUE(found) << found.error().message;
      ASSERT_TRUE(found->has_value());
      EXPECT_EQ((*found)->version, "0.2.0");
    } else {
      ASSERT_FALSE(found);
      // The refusal message names the redirect target, so the test checks that the updater reports
      // where it was sent.
      EXPECT_NE(found.error().message.find("the redirect to `" + plain_origin_ + "/latest.json` leaves https"),
                std::string::npos)
          << found.error().message;
    }
  }
}

TEST_F(UpdaterOverHttp, PackageRedirectsThatLeaveHttpsAreRefused) {
  // The redirect is refused before the plain server receives anything and before anything is
  // written over the AppImage.
  auto refused = make(secure_origin_ + "/latest.json").download_and_install(update_at(secure_origin_ + "/to-plain/package"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the redirect to `" + plain_origin_ + "/package` leaves https");
  EXPECT_TRUE(plain_.requests().empty());
  EXPECT_EQ(read_file(appimage_), "old");

  // The whole road over https: the manifest, then a redirected package.
  auto updater = make(secure_origin_ + "/latest.json");
  // This checks that a real check result can be installed; only the URL is swapped, for a redirect
  // that stays on https and so must be followed.
  auto found = updater.check();
  ASSERT_TRUE(found && found->has_value());
  auto update = **found;
  update.download_url = secure_origin_ + "/to-secure/package";
  auto installed = updater.download_and_install(update);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(read_file(appimage_), PACKAGE);
  EXPECT_TRUE(plain_.requests().empty());
}

TEST_F(UpdaterOverHttp, ServerThatOffersH2IsSpokenToInHttp11ForTheCheckAndTheDownload) {
  TempDir files;
  http_test::AlpnServer server(files.path().string());
  ASSERT_EQ(server.protocol_for_an_h2_client(), "h2");
  write_file(files / "package", PACKAGE);
  write_file(files / "latest.json", manifest_for(server.origin() + "/files/package", signature_));
  auto updater = make(server.origin() + "/files/latest.json");
  auto found = updater.check();
  ASSERT_TRUE(found && found->has_value()) << (found ? "no update" : found.error().message);
  auto installed = updater.download_and_install(**found);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(read_file(appimage_), PACKAGE);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  http_test::expect_http11(requests);
}

// The limits are 1000 ms to connect and 300 ms without progress. Every case must end with the
// no-progress error in well under the 30 s the server would keep it waiting.
TEST_F(UpdaterOverHttp, AStalledServerEndsTheCheckAndTheDownloadWithinTheLimits) {
  const TransportLimits limits{.connect = std::chrono::milliseconds(1000), .without_progress = std::chrono::milliseconds(300)};
  TestServer stalled([](const Request& request) {
    if (request.target == "/slow/package") {
      // Headers, half the body, then silence.
      Reply reply{{{std::chrono::milliseconds(0), "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(50, 'x')}}};
      reply.parts.push_back({std::chrono::seconds(30), std::string(50, 'x')});
      return reply;
    }
    // Every other target, including /latest.json and /package, gets a Reply with no parts, and the
    // test expects these to end with the no-progress error too.
    return Reply{{}, false, true};
  }, http_test::test_pki().server);
  for (const char* path : {"/latest.json", "/package", "/slow/package"}) {
    SCOPED_TRACE(path);
    auto updater = make(stalled.origin() + "/latest.json", false, limits);
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    if (std::string(path) == "/latest.json") {
      auto found = updater.check();
      ASSERT_FALSE(found);
      error = found.error().message;
    } else {
      auto installed = updater.download_and_install(update_at(stalled.origin() + path));
      ASSERT_FALSE(installed);
      error = installed.error().message;
    }
    EXPECT_NE(error.find("the server sent nothing for 300 ms"), std::string::npos) << error;
    // 1.5 s leaves room for the 300 ms limit plus TLS setup, while staying far below the 30 s
    // stall.
    EXPECT_LT(http_test::seconds_since(start), 1.5);
  }
  EXPECT_EQ(read_file(appimage_), "old");
  // A download that fails partway must remove its temporary file from temp_base.
  EXPECT_TRUE(fs::is_empty(temp_base_)) << "a failed download left its file";
}

TEST_F(UpdaterOverHttp, ThePackageGoesToAFileAsItCameAndWithinItsLimitWhateverTheHostSends) {
  // The limit is 256 MiB, that is 268435456 bytes, which is exactly the number the refusal message
  // must show.
  constexpr std::size_t LIMIT = 256u << 20;
  const std::string piece(1 << 20, 'z');
  // 64 MiB of zeros in a 64 KiB gzip member: a package, never to be unpacked here.
  // The endless body goes past a limit far above what the memory check allows.
  const std::string bomb = http_test::gzip(std::string(64u << 20, '\0'));
  const std::string bomb_signature = keys_->signature_base64(bomb);
  TestServer host([&](const Request& request) {
    if (request.target == "/bomb") return answer(200, bomb, {{"Content-Encoding", "gzip"}});
    Reply endless;  // chunk after chunk, never the last
    // The cut at piece.size() + 10 keeps one whole chunk (the 8-byte size line "100000\r\n", the
    // data, then CRLF) and drops the closing zero-size chunk. The 4096 repeats, 4 GiB in all, go
    // far past LIMIT.
    endless.parts = {{std::chrono::milliseconds(0), "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"},
                     {std::chrono::milliseconds(0), http_test::chunked({piece}).substr(0, piece.size() + 10), 4096}};
    return endless;
  }, http_test::test_pki().server);

  // The peak is reset first, so the later comparison measures only this test's downloads.
  http_test::reset_peak_memory();
  const std::size_t before = http_test::peak_memory_mib();
  auto updater = make(host.origin() + "/latest.json", false, {}, LIMIT);
  auto refused = updater.download_and_install(update_at(host.origin() + "/endless"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the body is longer than " + std::to_string(LIMIT) + " bytes");
  EXPECT_TRUE(fs::is_empty(temp_base_)) << "the refused download left its file";

  Update update = update_at(host.origin() + "/bomb");
  update.signature = bomb_signature;
  // download() without install, so the stored file can be inspected: it must hold the gzip bytes
  // unchanged, and the request must have asked for identity encoding.
  auto package = updater.download(update);
  ASSERT_TRUE(package) << package.error().message;
  EXPECT_TRUE(read_file(package->path()) == bomb) << "the gzip coding was undone";
  EXPECT_TRUE(package->path().string().starts_with(temp_base_.string()));
  EXPECT_EQ(host.requests().back().header("accept-encoding"), "identity");
  // Threads and buffers of the server and the client cost some: not the package's size.
  EXPECT_LT(http_test::peak_memory_mib() - before, 64u) << "the package was held in memory";
  EXPECT_EQ(read_file(appimage_), "old");
}

// A hostile endpoint: far more than any manifest, sent as fast as it is read.
TEST(UpdaterManifestLimit, AnOversizedManifestEndsTheCheckWithoutBeingReadWhole) {
  // This test has no fixture, so it points SSL_CERT_FILE at the test CA itself.
  const auto& pki = http_test::test_pki();
  ::setenv("SSL_CERT_FILE", pki.ca_file.c_str(), 1);
  constexpr std::size_t GIB = std::size_t(1) << 30;
  const std::string mib(std::size_t(1) << 20, ' ');
  // The padding makes the manifest exactly MANIFEST_BODY_LIMIT bytes; trailing spaces are still
  // valid JSON, so this case must parse and the next case, one byte longer, must be refused.
  const std::string fitting = [] {
    std::string text = manifest_for("https://d.example/p", "SIG");
    return text + std::string(MANIFEST_BODY_LIMIT - text.size(), ' ');
  }();
  struct Case {
    const char* name;
    Reply reply;
    bool fits;
  };
  std::vector<Case> cases;
  {
    Reply huge;
    // The declared length and 1024 repeats of 1 MiB both come to 1 GiB, so only a client limit
    // stops the read.
    huge.parts = {{std::chrono::milliseconds(0), "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(GIB) + "\r\n\r\n"},
                  {std::chrono::milliseconds(0), mib, GIB / mib.size()}};
    cases.push_back({"1 GiB with its length", std::move(huge), false});
  }
  {
    // A small gzip answer that unpacks to 16 MiB.
    Reply bomb = answer(200, http_test::gzip(std::string(16 * mib.size(), ' ')), {{"Content-Encoding", "gzip"}});
    // The 16 MiB case tests that the limit applies to the unpacked body, not to the small number
    // of bytes actually sent.
    cases.push_back({"16 MiB once unzipped", std::move(bomb), false});
  }
  cases.push_back({"exactly the limit", answer(200, fitting), true});
  cases.push_back({"one byte more", answer(200, fitting + " "), false});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case; the handler returns a copy of that case's reply on every
    // request.
    TestServer server([&](const Request&) { return c.reply; }, pki.server);
    UpdaterConfig config;
    config.endpoints = {server.origin() + "/latest.json"};
    // The check does not verify the manifest's signature, as the "exactly the limit" case succeeds
    // with "SIG", so any key text will do here.
    config.pubkey = "unused";
    HttpUpdateTransport transport("QELM/0.1.0 (updater)", false);
    SpawnProcessRunner runner;
    // Nothing is installed in this test, so the installation path is never touched.
    Updater updater(UpdaterSetup{config, SemanticVersion::parse("0.1.0").value(),
                                 Installation{PackageKind::AppImage, "/nonexistent"}, "QELM/0.1.0 (updater)", {}},
                    transport, runner);
    auto found = updater.check();
    if (c.fits) {
      ASSERT_TRUE(found) << found.error().message;
      EXPECT_TRUE(found->has_value());
      continue;
    }
    // EXPECT rather than ASSERT, so the byte and memory bounds below are still checked after a
    // wrong result.
    EXPECT_FALSE(found);
    if (!found) {
      EXPECT_NE(found.error().message.find("longer than 1048576 bytes"), std::string::npos) << found.error().message;
    }
    // The client stopped reading: what the server got out is bounded by the
    // limit and the sockets' buffers, not by what it offered.
    EXPECT_LT(server.bytes_sent(), std::size_t(64) << 20);
    // peak_rss_mib is a process-wide peak, so this bound also covers everything run earlier in the
    // same process.
    EXPECT_LT(peak_rss_mib(), 256) << "the answer was held in memory";
  }
  ::unsetenv("SSL_CERT_FILE");
}

}  // namespace
