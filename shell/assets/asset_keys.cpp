/*
 * Turns a request path on the asset origin into the ordered table keys to try, ending with the
 * root page as a fallback.
 */
#include "shell/assets/asset_keys.hpp"

#include "shell/url/percent_encoding.hpp"

namespace shell {

std::vector<std::string> asset_candidate_keys(std::string_view request_path) {
  static constexpr std::string_view kIndex = "/index.html";
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = url::percent_decode(request_path);

  std::string key;
  if (path.empty()) {
    key = kIndex;
  } else {
    std::string_view rest = path;
    if (rest.starts_with('/')) rest.remove_prefix(1);
    // For example, "/docs/" gives "/docs", "/docs.html", "/docs/index.html" and "/index.html".
    key = rest.starts_with('/') ? std::string(rest) : "/" + std::string(rest);
  }
  return {key, key + ".html", key + "/index.html", std::string(kIndex)};
}

}  // namespace shell
