/*
 * Runs a program with posix_spawnp, optionally feeds it secret standard input over a socket,
 * captures up to 64 KiB of its standard output, then waits for it to exit. A single poll loop
 * serves both directions until each one is done. This way a child that fills its output pipe
 * before reading all of its input cannot deadlock the writer.
 */
#include "shell/update/process_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "shell/base/errno_text.hpp"
#include "shell/base/unique_fd.hpp"

// Passed to posix_spawnp so that the child inherits this process's environment.
extern char** environ;

namespace shell::update {
namespace {

constexpr std::size_t kMaxCapturedOutput = 64 * 1024;

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

}  // namespace

Result<ProcessOutcome> SpawnProcessRunner::run(const std::vector<std::string>& argv, const SecretText* standard_input,
                                               bool capture_output) {
  if (argv.empty()) return fail("no program to run");

  // A socket for the child's input lets us write with MSG_NOSIGNAL: a child
  // that exits early must not kill us with SIGPIPE.
  UniqueFd input_ours, input_theirs, output_ours, output_theirs;
  if (standard_input) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      return fail("cannot make a pipe: " + errno_text(errno));
    input_ours.reset(pair[0]);
    input_theirs.reset(pair[1]);
    ::shutdown(pair[0], SHUT_RD);
  }
  if (capture_output) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail("cannot make a pipe: " + errno_text(errno));
    output_ours.reset(pipe_fds[0]);
    output_theirs.reset(pipe_fds[1]);
  }

  SpawnActions actions;
  // Without input the child reads /dev/null, so it cannot wait on the parent's terminal. Standard
  // output is redirected only when captured, and standard error is always inherited.
  if (standard_input)
    posix_spawn_file_actions_adddup2(actions.get(), input_theirs.get(), STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (capture_output) posix_spawn_file_actions_adddup2(actions.get(), output_theirs.get(), STDOUT_FILENO);
  // Only descriptors 0 to 2 survive into the child; dup2 clears close-on-exec on those targets,
  // even though the source ends were opened with it.
  posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);

  SpawnAttributes attributes;
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // Every signal goes back to its default disposition and none stay blocked, so the child inherits
  // no ignored or masked signals from this process.
  posix_spawnattr_setsigdefault(attributes.get(), &all);
  posix_spawnattr_setsigmask(attributes.get(), &none);
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawnp returns its error number instead of setting errno.
  if (const int error = posix_spawnp(&pid, argv[0].c_str(), actions.get(), attributes.get(), args.data(), environ))
    return fail("cannot start `" + argv[0] + "`: " + errno_text(error));
  // Closing our copies of the child's ends lets the output read see end-of-file once the child
  // exits. It also makes writes to a child that has gone fail rather than block.
  input_theirs.reset();
  output_theirs.reset();

  ProcessOutcome outcome;
  // Room up front: growing would leave copies of a password in freed memory.
  if (capture_output) outcome.standard_output.mutable_text().reserve(kMaxCapturedOutput);
  std::size_t written = 0;
  const std::string_view input = standard_input ? standard_input->view() : std::string_view{};
  // An empty input is closed at once, so the child sees end-of-file immediately.
  if (standard_input && input.empty()) input_ours.reset();
  char buffer[4096];
  while (input_ours.get() >= 0 || output_ours.get() >= 0) {
    pollfd fds[2];
    nfds_t count = 0;
    if (input_ours.get() >= 0) fds[count++] = {input_ours.get(), POLLOUT, 0};
    if (output_ours.get() >= 0) fds[count++] = {output_ours.get(), POLLIN, 0};
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == input_ours.get()) {
        const ssize_t n = ::send(input_ours.get(), input.data() + written, input.size() - written, MSG_NOSIGNAL);
        if (n > 0) written += static_cast<std::size_t>(n);
        // Partial sends advance `written`. Closing after the last byte gives the child
        // end-of-file, and a hard error such as EPIPE also closes the socket.
        if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size()) input_ours.reset();
      } else {
        const ssize_t n = ::read(output_ours.get(), buffer, sizeof buffer);
        if (n > 0) {
          auto& text = outcome.standard_output.mutable_text();
          // Output past the cap is still read and then dropped, so the child never stalls on a
          // full pipe. For example, with 65000 bytes already held, a 4096-byte read keeps only
          // 536.
          const std::size_t room = kMaxCapturedOutput - std::min(kMaxCapturedOutput, text.size());
          text.append(buffer, std::min(room, static_cast<std::size_t>(n)));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          output_ours.reset();
        }
      }
    }
  }
  // Wipes the last chunks of output left in the stack buffer.
  sodium_memzero(buffer, sizeof buffer);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail("cannot wait for `" + argv[0] + "`: " + errno_text(errno));
  }
  if (WIFEXITED(status))
    outcome.exit_status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    outcome.exit_status = 128 + WTERMSIG(status);
  return outcome;
}

}  // namespace shell::update
