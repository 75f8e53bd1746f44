// The page side of the command bridge, injected at document start into the top-level
// frame only: a frame inside the page is not the page.
#pragma once

#include <string>
#include <string_view>

namespace shell {

inline constexpr std::string_view BRIDGE_SCHEME = "ipc";

// The internals object `window.__DESKTOP_INTERNALS__`, carrying this run's invoke key
// and the labels of the web view it is injected into.
std::string bridge_internals_script(std::string_view invoke_key, std::string_view window_label,
                                    std::string_view webview_label);

}  // namespace shell
