// The destination of a navigation, as WebKit reports it: the address and its scheme,
// lower-cased as URL parsing does. Plain code: any thread.
#pragma once

#include <string>
#include <string_view>

namespace shell {

struct NavigationTarget {
  std::string scheme;
  std::string href;
};

NavigationTarget navigation_target(std::string_view uri);

// about:blank, about:srcdoc, data: and blob: documents are made by the page itself and
// never leave it: WebKit loads them as it decides, in any frame.
bool is_frame_local(const NavigationTarget& target);

// The content security policy every web view starts with, on top of the page's own (which
// cannot loosen it). WebKit then refuses, before any navigation decision reaches the shell,
// every frame inside a page and every plug-in element (<object>, <embed>) anywhere that would
// load anything but a web or frame-local address, also after a redirect (about:blank and
// about:srcdoc are never subject to it). So each navigation decision for another scheme is
// the window's own page navigating.
inline constexpr std::string_view EMBEDDED_CONTENT_POLICY =
    "frame-src http: https: data: blob:; object-src http: https: data: blob:";

}  // namespace shell
