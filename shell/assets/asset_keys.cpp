#include "shell/assets/asset_keys.hpp"

namespace shell {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}

std::vector<std::string> asset_candidate_keys(std::string_view request_path) {
  static constexpr std::string_view kIndex = "/index.html";
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);

  std::string key;
  if (path.empty()) {
    key = kIndex;
  } else {
    std::string_view rest = path;
    if (rest.starts_with('/')) rest.remove_prefix(1);
    key = rest.starts_with('/') ? std::string(rest) : "/" + std::string(rest);
  }
  return {key, key + ".html", key + "/index.html", std::string(kIndex)};
}

}  // namespace shell
