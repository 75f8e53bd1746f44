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

}  // namespace shell
