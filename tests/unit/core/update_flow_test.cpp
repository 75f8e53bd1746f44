// The updater service's updaters and the watcher's rules against the stand-in update server.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/update/updater_service.hpp"
#include "src/lib/tray_state.hpp"
#include "src/lib/update_watcher.hpp"

namespace {

namespace fs = std::filesystem;

// Each test process has ports of its own (tests run in parallel), apart from the end-to-end tests'.
// QELM_TEST_BASE_PORT names them instead (a test holds one to see the set-up fail).
int base_port() {
  if (const char* given = std::getenv("QELM_TEST_BASE_PORT")) return std::atoi(given);
  return 30000 + (getpid() % 5000) * 3;
}
const int BASE_PORT = base_port();
const std::string UPDATE_PORT = std::to_string(BASE_PORT + 2);

class StandInUpdates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("qelm-update-flow-" + std::to_string(getpid()));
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
    server_ = fork();
    if (server_ == 0) {
      dup2(ready[1], STDOUT_FILENO);
      close(ready[0]);
      execl(QELM_STAND_IN_PATH, QELM_STAND_IN_PATH, "--site-port", std::to_string(BASE_PORT).c_str(), "--api-port",
            std::to_string(BASE_PORT + 1).c_str(), "--update-port", UPDATE_PORT.c_str(), "--log", (dir_ / "log.jsonl").c_str(), "--update-dir", (dir_ / "updates").c_str(), nullptr);
      _exit(127);
    }
    close(ready[1]);
    char first[6] = {};
    ASSERT_EQ(read(ready[0], first, 5), 5) << "the stand-in did not start";  // "ready"
    close(ready[0]);
  }
  static void TearDownTestSuite() {
    // Not started when the set-up failed before the fork (kill(-1) would signal every process).
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    fs::remove_all(dir_);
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
    write("latest.json", R"({"version":")" + version + R"(","url":"http://127.0.0.1:)" + UPDATE_PORT +
                             "/desktop/" + package + R"(","signature":"c2ln"})");
  }

  shell::UpdaterSession session() const {
    shell::update::UpdaterSetup setup;
    setup.config.dangerous_insecure_transport_protocol = true;
    setup.config.endpoints = {std::string("http://127.0.0.1:") + UPDATE_PORT + "/desktop/latest.json"};
    setup.config.pubkey = pubkey_;
    setup.current_version = *shell::SemanticVersion::parse("0.1.0");
    setup.installation = {.kind = shell::update::PackageKind::AppImage, .appimage = dir_ / "QELM.AppImage"};
    setup.user_agent = "QELM/0.1.0 (updater)";
    return shell::UpdaterSession(std::move(setup));
  }

  static inline fs::path dir_;
  static inline std::string pubkey_;
  static inline pid_t server_ = -1;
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
