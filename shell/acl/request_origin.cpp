/*
 * Computes the origin a page's requests carry and compares it with an invoke's Origin header by
 * exact string equality.
 */
#include "shell/acl/request_origin.hpp"

namespace shell::acl {

std::optional<std::string> request_origin_of(const url::Url& page) {
  if (page.is_special() || page.scheme() == "blob") {
    std::string origin = page.origin();
    if (origin == "null") return std::nullopt;
    return origin;
  }
  // For non-special schemes the origin is the scheme, "://", the serialized host, and ":port" only
  // when port_number gives one. A missing or empty host gives none.
  const auto& host = page.serialized_host();
  if (!host || host->empty()) return std::nullopt;
  std::string origin = page.scheme() + "://" + *host;
  if (auto port = page.port_number()) origin += ":" + std::to_string(*port);
  return origin;
}

bool invoke_origin_matches(std::optional<std::string_view> origin_header, const url::Url& page) {
  if (!origin_header || *origin_header == "null") return false;
  auto expected = request_origin_of(page);
  return expected && *expected == *origin_header;
}

}  // namespace shell::acl
