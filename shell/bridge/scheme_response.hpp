// Answers on the web context's own URI schemes (main thread). Internal to the bridge.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace shell {

struct SchemeStatus {
  int code;
  const char* reason;
};

// Finishes `request` with a copy of `body` as `content_type`. The response carries `headers`
// (no header block at all when there are none) and `status` when one is given (WebKit's own
// otherwise).
void finish_with_body(WebKitURISchemeRequest* request, std::span<const std::byte> body, const char* content_type,
                      const std::map<std::string, std::string>& headers, std::optional<SchemeStatus> status = {});

}  // namespace shell
