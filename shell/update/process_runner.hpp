// Runs a program and waits for it: the only way the updater starts processes.
// Blocking; call from a worker thread, never from the main thread.
#pragma once

#include <string>
#include <vector>

#include "shell/base/error.hpp"
#include "shell/update/secret_text.hpp"

namespace shell::update {

struct ProcessOutcome {
  int exit_status = -1;  // 0 to 255, or 128 + the signal that ended it
  SecretText standard_output;  // only when asked for (may hold a password)
  bool succeeded() const noexcept { return exit_status == 0; }
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // argv[0] is looked up on PATH; no shell is involved. `standard_input`, when
  // not null, is written to the child's standard input, which is then closed;
  // otherwise the child reads /dev/null. With `capture_output` the child's
  // standard output is collected (up to 64 KiB), else it is inherited.
  // Fails only when the program cannot be started.
  virtual Result<ProcessOutcome> run(const std::vector<std::string>& argv, const SecretText* standard_input,
                                     bool capture_output) = 0;
};

// posix_spawnp; the child gets no descriptors beyond 0-2, default signal
// dispositions and an empty signal mask.
class SpawnProcessRunner final : public ProcessRunner {
 public:
  Result<ProcessOutcome> run(const std::vector<std::string>& argv, const SecretText* standard_input,
                             bool capture_output) override;
};

}  // namespace shell::update
