// The check and the download/install, over a fake transport.
#include "shell/update/updater.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>

#include "update_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using shell::SemanticVersion;
using shell::update::HttpHeaders;
using shell::update::HttpResponse;
using shell::update::Installation;
using shell::update::PackageKind;
using shell::update::SpawnProcessRunner;
using shell::update::Update;
using shell::update::Updater;
using shell::update::UpdaterConfig;
using shell::update::UpdaterSetup;
using update_test::MinisignKeys;
using update_test::read_file;
using update_test::TempDir;
using update_test::write_file;

// Answers are looked up by the exact URL string. Each call is recorded with its headers, and an
// unknown URL fails with a resolve error, like an unreachable host.
class FakeTransport final : public shell::update::UpdateTransport {
 public:
  struct Request {
    std::string url;
    HttpHeaders headers;
  };
  std::map<std::string, shell::Result<HttpResponse>> answers;
  std::vector<Request> requests;

  shell::Result<HttpResponse> get(const std::string& url, const HttpHeaders& headers,
                                  std::optional<std::size_t>) override {
    requests.push_back({url, headers});
    // The stored Result is returned as a copy, so the same URL can be answered any number of
    // times.
    if (auto it = answers.find(url); it != answers.end()) return it->second;
    return shell::fail("could not resolve host");
  }
  // The answer's body in two pieces, as a stream brings it.
  shell::Result<long> download(const std::string& url, const HttpHeaders& headers, std::size_t,
                               const shell::update::BodyWriter& write) override {
    // It goes through get(), so downloads appear in requests just like checks do.
    auto answer = get(url, headers, std::nullopt);
    if (!answer) return std::unexpected(answer.error());
    // Only a 2xx body is written; for any other status only the code is returned, so a 404 reaches
    // the updater as a status. That is what produces "Download request failed with status: 404".
    if (answer->status >= 200 && answer->status <= 299) {
      const std::string_view body = answer->body;
      // "new AppImage bytes" is 18 bytes and arrives as two 9-byte pieces, each passed along with
      // the total of 18. An empty body gives two empty pieces.
      for (const auto piece : {body.substr(0, body.size() / 2), body.substr(body.size() / 2)}) {
        if (auto written = write(piece, body.size()); !written) return std::unexpected(written.error());
      }
    }
    return answer->status;
  }
  std::vector<std::string> urls() const {
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(r.url);
    return out;
  }
};

std::string manifest(const std::string& version, const std::string& url = "https://d.example/QELM.AppImage",
                     const std::string& signature = "SIG") {
  return nlohmann::json{{"version", version}, {"url", url}, {"signature", signature}}.dump();
}

// The fake transport and the AppImage path are fresh for each test. The key pair is shared by the
// suite because generating it runs the minisign tool.
class UpdaterTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { keys_ = new MinisignKeys(); }
  static void TearDownTestSuite() { delete keys_; }

  Updater make(std::vector<std::string> endpoints, const char* current = "0.1.0", bool insecure = false) {
    UpdaterConfig config;
    config.endpoints = std::move(endpoints);
    config.pubkey = keys_->public_key_base64();
    config.dangerous_insecure_transport_protocol = insecure;
    // The empty options leave temp files in their default place, since nothing here looks inside
    // the temp directory.
    UpdaterSetup setup{config, SemanticVersion::parse(current).value(),
                       Installation{PackageKind::AppImage, appimage_}, "QELM/0.1.0 (updater)", {}};
    return Updater(std::move(setup), transport_, runner_);
  }

  static MinisignKeys* keys_;
  TempDir dir_;
  fs::path appimage_ = dir_ / "QELM.AppImage";
  FakeTransport transport_;
  SpawnProcessRunner runner_;
};
MinisignKeys* UpdaterTest::keys_ = nullptr;

// Endpoints fail in turn: no answer, status 500, then broken JSON. The fourth endpoint's
// placeholders, including the percent-encoded braces of %7b%7barch%7D%7D, expand to
// linux/x86_64/0.1.0/appimage. The manifest's "v0.2.0" is read as 0.2.0, and never.example is not
// contacted.
TEST_F(UpdaterTest, TriesEndpointsInOrderUntilOneGivesAManifest) {
  transport_.answers["https://a.example/x"] = HttpResponse{500, "oops"};
  transport_.answers["https://b.example/x"] = HttpResponse{200, "{not json"};
  transport_.answers["https://c.example/linux/x86_64/0.1.0/appimage"] = HttpResponse{200, manifest("v0.2.0")};
  auto updater = make({"https://unreachable.example/x", "https://a.example/x", "https://b.example/x",
                       "https://c.example/{{target}}/%7b%7barch%7D%7D/{{current_version}}/{{bundle_type}}",
                       "https://never.example/x"});
  auto found = updater.check();
  ASSERT_TRUE(found) << found.error().message;
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->version, "0.2.0");
  EXPECT_EQ((*found)->current_version, "0.1.0");
  EXPECT_EQ((*found)->download_url, "https://d.example/QELM.AppImage");
  EXPECT_EQ(transport_.urls(), (std::vector<std::string>{"https://unreachable.example/x", "https://a.example/x",
                                                         "https://b.example/x",
                                                         "https://c.example/linux/x86_64/0.1.0/appimage"}));
  // Each check request carries the JSON Accept header and the configured User-Agent.
  for (const auto& request : transport_.requests)
    EXPECT_EQ(request.headers,
              (HttpHeaders{{"Accept", "application/json"}, {"User-Agent", "QELM/0.1.0 (updater)"}}));
}

// A 204, the same version, an older one and a prerelease of the current version (0.1.0-rc.1 ranks
// below 0.1.0) all mean no update. Each of them still counts as an answer, so the second endpoint
// is never tried.
TEST_F(UpdaterTest, NoUpdateFor204AndForVersionsNotNewer) {
  transport_.answers["https://a.example/204"] = HttpResponse{204, ""};
  transport_.answers["https://a.example/same"] = HttpResponse{200, manifest("0.1.0")};
  transport_.answers["https://a.example/older"] = HttpResponse{200, manifest("v0.0.9")};
  transport_.answers["https://a.example/prerelease"] = HttpResponse{200, manifest("0.1.0-rc.1")};
  for (const char* endpoint :
       {"https://a.example/204", "https://a.example/same", "https://a.example/older", "https://a.example/prerelease"}) {
    transport_.requests.clear();
    auto updater = make({endpoint, "https://a.example/never"});
    auto found = updater.check();
    ASSERT_TRUE(found) << endpoint << ": " << found.error().message;
    EXPECT_FALSE(found->has_value()) << endpoint;
    EXPECT_EQ(transport_.urls(), std::vector<std::string>{endpoint}) << "stops at the first answer";
  }
}

// When every endpoint fails, the message must carry each endpoint's reason: the 404 and the
// missing signature field.
TEST_F(UpdaterTest, FailsWhenNoEndpointAnswers) {
  transport_.answers["https://a.example/x"] = HttpResponse{404, ""};
  transport_.answers["https://b.example/x"] = HttpResponse{200, R"({"version":"1.0.0","url":"U"})"};
  auto found = make({"https://a.example/x", "https://b.example/x"}).check();
  ASSERT_FALSE(found);
  const std::string& message = found.error().message;
  EXPECT_NE(message.find("status 404"), std::string::npos) << message;
  EXPECT_NE(message.find("the `signature` field was not set on the updater response"), std::string::npos) << message;

  // With no endpoints there is nothing to try, and a dedicated message is returned.
  auto none = make({}).check();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "no update endpoints are configured");
}

// The progress callback receives each piece's length and an optional total, so its sum equals the
// package size. The finish callback runs exactly once, and the download request asks for
// octet-stream.
TEST_F(UpdaterTest, DownloadsVerifiesAndInstalls) {
  write_file(appimage_, "old", fs::perms::owner_all);
  const std::string package = "new AppImage bytes";
  const Update update{"0.2.0", "0.1.0", {}, {}, "https://d.example/QELM.AppImage", keys_->signature_base64(package)};
  transport_.answers[update.download_url] = HttpResponse{200, package};

  std::size_t chunks = 0, finished = 0;
  auto installed = make({"https://a.example/x"})
                       .download_and_install(
                           update, [&](std::size_t length, std::optional<std::uint64_t>) { chunks += length; },
                           [&] { ++finished; });
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(read_file(appimage_), package);
  EXPECT_EQ(chunks, package.size());
  EXPECT_EQ(finished, 1u);
  ASSERT_EQ(transport_.requests.size(), 1u);
  EXPECT_EQ(transport_.requests[0].headers,
            (HttpHeaders{{"Accept", "application/octet-stream"}, {"User-Agent", "QELM/0.1.0 (updater)"}}));
}

// Three failures in turn: a 404, a body whose signature does not match, and a transport error.
// After all three the AppImage must still hold "old" with mode 0700, the owner_all that write_file
// set.
TEST_F(UpdaterTest, NothingChangesUnlessTheDownloadVerifies) {
  write_file(appimage_, "old", fs::perms::owner_all);
  const std::string package = "new AppImage bytes";
  const std::string url = "https://d.example/QELM.AppImage";

  transport_.answers[url] = HttpResponse{404, "not found"};
  auto missing = make({"https://a.example/x"}).download_and_install({"0.2.0", "0.1.0", {}, {}, url, "SIG"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "Download request failed with status: 404");

  transport_.answers[url] = HttpResponse{200, package + "tampered"};
  auto tampered = make({"https://a.example/x"})
                      .download_and_install({"0.2.0", "0.1.0", {}, {}, url, keys_->signature_base64(package)});
  ASSERT_FALSE(tampered);
  EXPECT_EQ(tampered.error().message, "the update's signature does not match");

  transport_.answers.erase(url);
  EXPECT_FALSE(make({"https://a.example/x"}).download_and_install({"0.2.0", "0.1.0", {}, {}, url, "SIG"}));

  EXPECT_EQ(read_file(appimage_), "old");
  EXPECT_EQ(update_test::file_mode(appimage_), 0700u);
}

// Without the insecure switch, http, file and ftp download URLs are refused before any request is
// made, which is why requests stays empty.
TEST_F(UpdaterTest, DownloadAddressMustBeHttpsUnlessAllowed) {
  write_file(appimage_, "old", fs::perms::owner_all);
  const std::string package = "new";
  for (const char* url : {"http://d.example/QELM.AppImage", "file:///etc/passwd", "ftp://d.example/x"}) {
    transport_.answers[url] = HttpResponse{200, package};
    auto refused = make({"https://a.example/x"})
                       .download_and_install({"0.2.0", "0.1.0", {}, {}, url, keys_->signature_base64(package)});
    EXPECT_FALSE(refused) << url;
  }
  EXPECT_TRUE(transport_.requests.empty());
  EXPECT_EQ(read_file(appimage_), "old");

  // The loopback test build switches plain http on.
  auto allowed = make({"http://127.0.0.1:1/x"}, "0.1.0", true)
                     .download_and_install({"0.2.0", "0.1.0", {}, {}, "http://d.example/QELM.AppImage",
                                            keys_->signature_base64(package)});
  ASSERT_TRUE(allowed) << allowed.error().message;
  EXPECT_EQ(read_file(appimage_), package);
}

// Holds every GET until released, to keep one installation running.
class GatedTransport final : public shell::update::UpdateTransport {
 public:
  // Every GET blocks until release() and then returns the same answer, which lets a test hold one
  // installation midway.
  explicit GatedTransport(HttpResponse answer) : answer_(std::move(answer)) {}
  shell::Result<HttpResponse> get(const std::string&, const HttpHeaders&, std::optional<std::size_t>) override {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    // The 10 s cap keeps a broken test from hanging; after it runs out the answer is returned
    // anyway.
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
    return answer_;
  }
  shell::Result<long> download(const std::string& url, const HttpHeaders& headers, std::size_t,
                               const shell::update::BodyWriter& write) override {
    auto answer = get(url, headers, std::nullopt);
    // The whole body is written at once, with no total size given.
    if (auto written = write(answer->body, std::nullopt); !written) return std::unexpected(written.error());
    return answer->status;
  }
  // Returns false if no GET has started within 10 s.
  bool wait_entered() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return entered_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  HttpResponse answer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false, released_ = false;
};

// The two Updater objects are distinct but share one installation. The second is refused while the
// first is held, so the guard does not belong to a single Updater object.
TEST_F(UpdaterTest, OneInstallationAtATime) {
  write_file(appimage_, "old", fs::perms::owner_all);
  const std::string package = "new AppImage bytes";
  const Update update{"0.2.0", "0.1.0", {}, {}, "https://d.example/QELM.AppImage", keys_->signature_base64(package)};
  GatedTransport gated(HttpResponse{200, package});
  UpdaterConfig config;
  config.pubkey = keys_->public_key_base64();
  auto setup = [&] {
    return UpdaterSetup{config, SemanticVersion::parse("0.1.0").value(),
                        Installation{PackageKind::AppImage, appimage_}, "UA", {}};
  };
  Updater first(setup(), gated, runner_);
  Updater second(setup(), gated, runner_);

  // The first installation runs on another thread and stops inside the gated GET.
  auto running = std::async(std::launch::async, [&] { return first.download_and_install(update); });
  ASSERT_TRUE(gated.wait_entered());
  // This call has to return before release() is called, so the refusal must come without waiting
  // in the gate.
  auto refused = second.download_and_install(update);
  gated.release();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "an update is already being installed");
  auto done = running.get();
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(read_file(appimage_), package);

  // Free again afterwards.
  write_file(appimage_, "old", fs::perms::owner_all);
  // Once the first installation has finished the guard is free again; the gate stays released, so
  // this install passes straight through.
  ASSERT_TRUE(second.download_and_install(update));
}

}  // namespace
