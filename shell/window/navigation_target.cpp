#include "shell/window/navigation_target.hpp"

#include <glib.h>

namespace shell {

NavigationTarget navigation_target(std::string_view uri) {
  NavigationTarget target{.href = std::string(uri)};
  if (char* scheme = g_uri_parse_scheme(target.href.c_str())) {
    char* lower = g_ascii_strdown(scheme, -1);
    target.scheme = lower;
    g_free(lower);
    g_free(scheme);
  }
  return target;
}

bool is_frame_local(const NavigationTarget& target) {
  if (target.scheme == "data" || target.scheme == "blob") return true;
  if (target.scheme != "about") return false;
  std::string_view rest = std::string_view(target.href).substr(target.scheme.size() + 1);
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest == "blank" || rest == "srcdoc";
}

}  // namespace shell
