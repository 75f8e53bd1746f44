#pragma once

namespace qelm {

// The program's start-up: builds the shell's application and runs its event loop.
[[noreturn]] void run();

}  // namespace qelm
