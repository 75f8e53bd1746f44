// The page scripts of the shell's page API, built from context/scripts/src.
#pragma once

#include <string_view>
#include <vector>

namespace qelm {

// The four scripts in the order the web views must run them: the core API bundle (it makes
// window.__DESKTOP__), then start on login, notifications and the updater, which add their
// namespaces to it. Each is one line of strict-mode ASCII ending in a line feed. The texts are
// static data; any thread may call this.
std::vector<std::string_view> global_api_scripts();

}  // namespace qelm
