/*
 * Splits a URI into its lower-cased scheme and full address, and picks out frame-local targets by
 * scheme and, for about:, by path.
 */
#include "shell/window/navigation_target.hpp"

#include <glib.h>

#include "shell/base/gobject_ptr.hpp"

namespace shell {

NavigationTarget navigation_target(std::string_view uri) {
  NavigationTarget target{.href = std::string(uri)};
  if (GUniquePtr<char> scheme(g_uri_parse_scheme(target.href.c_str())); scheme)
    target.scheme = GUniquePtr<char>(g_ascii_strdown(scheme.get(), -1)).get();
  return target;
}

bool is_frame_local(const NavigationTarget& target) {
  if (target.scheme == "data" || target.scheme == "blob") return true;
  if (target.scheme != "about") return false;
  // Skips the scheme and its colon: about:srcdoc?x drops the five letters and the colon, then the
  // next step cuts at ? to leave srcdoc.
  std::string_view rest = std::string_view(target.href).substr(target.scheme.size() + 1);
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest == "blank" || rest == "srcdoc";
}

}  // namespace shell
