// The root certificates that the tray poll trusts, compiled in at build time
// (QELM_POLL_CA_BUNDLE, else the Mozilla root list). Any thread.
#pragma once

#include <string_view>

namespace qelm {

// Concatenated PEM certificates, static for the life of the program.
std::string_view poll_ca_roots();

}  // namespace qelm
