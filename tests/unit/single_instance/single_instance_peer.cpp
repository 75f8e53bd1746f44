// A launch of its own: starts the single-instance service with this process's real argument
// list and working directory, prints the outcome and exits as the program would (0 after a
// hand-over). The identifier comes from SI_PEER_IDENTIFIER so that the arguments stay free.
#include <cstdio>
#include <cstdlib>

#include "shell/single_instance/single_instance.hpp"

int main() {
  const char* identifier = std::getenv("SI_PEER_IDENTIFIER");
  auto [outcome, instance] = shell::SingleInstance::start(identifier ? identifier : "test.qelm.desktop", {},
                                                          shell::current_process_argv(), shell::current_process_cwd());
  using Outcome = shell::SingleInstance::Outcome;
  switch (outcome) {
    case Outcome::HandedOver:
      std::puts("HandedOver");
      return 0;
    case Outcome::Primary:
      std::puts("Primary");
      return 2;
    case Outcome::Unavailable:
      std::puts("Unavailable");
      return 3;
  }
  return 4;
}
