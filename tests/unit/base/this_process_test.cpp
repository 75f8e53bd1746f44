#include "shell/base/this_process.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <fstream>

#include "tests/unit/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using shell::installed_path;
using shell::ProcessIdentity;
using shell::read_process_identity;
using shell::restart_command;
using test_support::TempDir;

// A running copy of the shell, started from a file of ours that the test can replace. It waits
// for a line on its standard input, a pipe that only the test holds, and forks nothing that
// could outlive it.
class RunningCopy {
 public:
  RunningCopy(const fs::path& program, std::vector<std::string> argv, std::vector<std::string> env) {
    fs::copy_file("/bin/sh", program);
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    args.push_back(nullptr);
    envp.push_back(nullptr);
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return;
    input_ = pipe_ends[1];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], STDIN_FILENO);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[0]);
    if (spawned != 0) {
      pid_ = -1;
      return;
    }
    // posix_spawn returns while the kernel is still setting up the new program: until then its
    // argument list reads empty.
    for (int tries = 0; tries < 200 && read_process_identity(proc()).arguments.empty(); ++tries) ::usleep(10'000);
  }
  ~RunningCopy() {
    if (input_ >= 0) ::close(input_);  // the shell reads the end of its input and exits
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  fs::path proc() const { return "/proc/" + std::to_string(pid_); }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

// What a package upgrade does to the running program: its file is replaced by another (dpkg
// renames the new one over it), or removed. The path and the arguments stay what they were.
TEST(ProcessIdentity, ThePathOutlivesTheReplacedFile) {
  TempDir dir;
  const fs::path program = dir.path() / "qelm-desktop";
  const std::vector<std::string> argv{"qelm-desktop", "-c", "read line; exit 0", "two words", ""};
  RunningCopy running(program, argv, {"HOME=/nowhere", "APPIMAGE=/apps/QELM.AppImage"});
  ASSERT_GT(running.pid(), 0);

  auto identity = read_process_identity(running.proc());
  EXPECT_EQ(identity.executable, program);
  EXPECT_EQ(identity.arguments, argv);
  EXPECT_EQ(identity.appimage, "/apps/QELM.AppImage");

  const fs::path replacement = dir.path() / ".qelm-desktop.dpkg-new";
  { std::ofstream(replacement) << "new version"; }
  fs::rename(replacement, program);
  ASSERT_TRUE(fs::read_symlink(running.proc() / "exe").string().ends_with(" (deleted)"));
  identity = read_process_identity(running.proc());
  EXPECT_EQ(identity.executable, program);
  EXPECT_EQ(identity.arguments, argv);
  EXPECT_EQ(restart_command(identity), (std::vector<std::string>{"/apps/QELM.AppImage", "-c", "read line; exit 0", "two words", ""}));

  fs::remove(program);
  EXPECT_EQ(read_process_identity(running.proc()).executable, program);
}

TEST(ProcessIdentity, InstalledPathDropsOnlyTheKernelsMark) {
  TempDir dir;
  const fs::path named_so = dir.path() / "really (deleted)";
  { std::ofstream(named_so) << "x"; }
  struct Case {
    std::string link;
    fs::path path;
  };
  const Case cases[] = {
      {"/usr/bin/qelm-desktop", "/usr/bin/qelm-desktop"},
      {"/usr/bin/qelm-desktop (deleted)", "/usr/bin/qelm-desktop"},
      {"/usr/bin/qelm-desktop (deleted) (deleted)", "/usr/bin/qelm-desktop (deleted)"},
      {named_so.string(), named_so},  // a file of that name, still there
      {named_so.string() + " (deleted)", named_so},
  };
  for (const auto& c : cases) EXPECT_EQ(installed_path(c.link), c.path) << c.link;
}

TEST(ProcessIdentity, RestartCommand) {
  struct Case {
    const char* what;
    ProcessIdentity process;
    std::vector<std::string> command;
  };
  const Case cases[] = {
      {"the executable, with the arguments after the program name",
       {"/usr/bin/qelm-desktop", {"qelm-desktop", "--flag", "two words"}, {}},
       {"/usr/bin/qelm-desktop", "--flag", "two words"}},
      {"no arguments", {"/usr/bin/qelm-desktop", {"qelm-desktop"}, {}}, {"/usr/bin/qelm-desktop"}},
      {"unreadable arguments", {"/usr/bin/qelm-desktop", {}, {}}, {"/usr/bin/qelm-desktop"}},
      {"from an AppImage: the AppImage file, not the mounted program",
       {"/tmp/.mount_QELMab/usr/bin/qelm-desktop", {"/tmp/.mount_QELMab/usr/bin/qelm-desktop", "x"}, "/apps/QELM.AppImage"},
       {"/apps/QELM.AppImage", "x"}},
      {"nothing known", {{}, {"qelm-desktop"}, {}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(restart_command(c.process), c.command) << c.what;
}

TEST(ProcessIdentity, ThisProcessIsReadOnce) {
  const auto& self = shell::this_process();
  EXPECT_EQ(self.executable, fs::read_symlink("/proc/self/exe"));
  ASSERT_FALSE(self.arguments.empty());
  EXPECT_EQ(&self, &shell::this_process());
}

}  // namespace
