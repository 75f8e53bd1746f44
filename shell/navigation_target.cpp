/*
 * Pairs a navigation address with its lower-cased scheme.
 */
#include "shell/navigation_target.hpp"

#include <glib.h>

namespace shell {

NavigationTarget navigation_target(std::string_view uri) {
  NavigationTarget target{.href = std::string(uri)};
  // An address without a parseable scheme leaves scheme empty; both GLib copies are freed.
  if (char* scheme = g_uri_parse_scheme(target.href.c_str())) {
    char* lower = g_ascii_strdown(scheme, -1);
    target.scheme = lower;
    g_free(lower);
    g_free(scheme);
  }
  return target;
}

}  // namespace shell
