// The updater service's updaters and the watcher's rules against the stand-in update server.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>
#include <thread>

#include "shell/update/updater_service.hpp"
#include "src/lib/tray_state.hpp"
#include "src/lib/update_watcher.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// The stand-in picks free ports and names them on standard error: ports derived from
// anything else can meet a port another test or connection holds. QELM_TEST_BASE_PORT names
// them instead (a test holds one to see the set-up fail).
std::optional<int> given_base_port() {
  if (const char* given = std::getenv("QELM_TEST_BASE_PORT")) return std::atoi(given);
  return std::nullopt;
}

class StandInUpdates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    temp_ = std::make_unique<test_support::TempDir>();
    dir_ = temp_->path();
    fs::create_directories(dir_ / "updates");
    ASSERT_EQ(std::system(("minisign -G -W -p " + (dir_ / "k.pub").string() + " -s " + (dir_ / "k.key").string() +
                           " > /dev/null")
                              .c_str()),
              0);
    std::ifstream in(dir_ / "k.pub", std::ios::binary);
    std::string pub((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    pubkey_ = base64(pub);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::vector<std::string> args = {QELM_STAND_IN_PATH, "--log", (dir_ / "log.jsonl").string(), "--update-dir",
                                     (dir_ / "updates").string()};
    if (auto base = given_base_port()) {
      for (auto [flag, offset] : {std::pair{"--site-port", 0}, {"--api-port", 1}, {"--update-port", 2}})
        args.insert(args.end(), {flag, std::to_string(*base + offset)});
    }
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string err_path = (dir_ / "stand-in.err").string();
    server_ = fork();
    if (server_ == 0) {
      dup2(ready[1], STDOUT_FILENO);
      close(ready[0]);
      const int log = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(log, STDERR_FILENO);
      execv(QELM_STAND_IN_PATH, argv.data());
      _exit(127);
    }
    close(ready[1]);
    char first[6] = {};
    const bool started = read(ready[0], first, 5) == 5;  // "ready"
    close(ready[0]);
    std::ifstream err_in(dir_ / "stand-in.err");
    const std::string err((std::istreambuf_iterator<char>(err_in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(started) << "the stand-in did not start: " << err;
    if (auto base = given_base_port()) {
      update_port_ = std::to_string(*base + 2);
    } else {
      std::smatch named;
      ASSERT_TRUE(std::regex_search(err, named, std::regex("update on http://127\\.0\\.0\\.1:(\\d+)"))) << err;
      update_port_ = named[1];
    }
  }
  static void TearDownTestSuite() {
    // Not started when the set-up failed before the fork (kill(-1) would signal every process).
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    temp_.reset();
  }
  void SetUp() override {
    for (const char* name : {"latest.json", "latest.json.status"}) fs::remove(dir_ / "updates" / name);
  }

  static std::string base64(const std::string& bytes) {
    static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
      unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
      out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
    }
    if (i + 1 == bytes.size()) {
      unsigned v = (unsigned char)bytes[i] << 16;
      out += {table[v >> 18], table[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
      unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
      out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], '='};
    }
    return out;
  }

  static void write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / "updates" / name) << content;
  }
  static void offer(const std::string& version, const std::string& package = "missing.AppImage") {
    write("latest.json", R"({"version":")" + version + R"(","url":"http://127.0.0.1:)" + update_port_ +
                             "/desktop/" + package + R"(","signature":"c2ln"})");
  }

  shell::UpdaterSession session() const {
    shell::update::UpdaterSetup setup;
    setup.config.dangerous_insecure_transport_protocol = true;
    setup.config.endpoints = {std::string("http://127.0.0.1:") + update_port_ + "/desktop/latest.json"};
    setup.config.pubkey = pubkey_;
    setup.current_version = *shell::SemanticVersion::parse("0.1.0");
    setup.installation = {.kind = shell::update::PackageKind::AppImage, .appimage = dir_ / "QELM.AppImage"};
    setup.user_agent = "QELM/0.1.0 (updater)";
    return shell::UpdaterSession(std::move(setup));
  }

  static inline std::unique_ptr<test_support::TempDir> temp_;
  static inline fs::path dir_;
  static inline std::string pubkey_;
  static inline pid_t server_ = -1;
  static inline std::string update_port_;
};

TEST_F(StandInUpdates, NoContentIsNoUpdateAndAServerErrorFailsTheCheck) {
  auto none = session().check();  // no manifest: the stand-in answers 204
  ASSERT_TRUE(none.has_value()) << none.error().message;
  EXPECT_FALSE(none->has_value());

  write("latest.json.status", "500");
  EXPECT_FALSE(session().check().has_value());
  fs::remove(dir_ / "updates" / "latest.json.status");

  offer("0.1.0");  // the same version is no update
  auto same = session().check();
  ASSERT_TRUE(same.has_value());
  EXPECT_FALSE(same->has_value());
}

TEST_F(StandInUpdates, AMissingPackageFailsWithItsStatus) {
  offer("1.2.3");
  auto updater = session();
  auto found = updater.check();
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->version, "1.2.3");
  auto installed = updater.download_and_install(**found);
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error().message, "Download request failed with status: 404");
}

TEST_F(StandInUpdates, TheWatcherAnnouncesEachNewVersionOnceAndKeepsItWhenTheManifestFallsBack) {
  auto cycle = [&] {
    auto found = session().check();
    return found && *found && qelm::record_found_version((*found)->version);
  };
  offer("1.2.3");
  EXPECT_TRUE(cycle());
  EXPECT_FALSE(cycle());  // the same newer version: no second refresh
  offer("1.3.0");
  EXPECT_TRUE(cycle());
  offer("0.0.9");
  EXPECT_FALSE(cycle());  // older: no update, the entry stays
  EXPECT_EQ(qelm::lock_pending_update_version().value(), "1.3.0");
}

}  // namespace
