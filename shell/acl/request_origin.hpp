// Whether an invoke comes from the page the web view shows, by the Origin header that
// WebKit sets on the bridge request (pages cannot set or change it).
//
// Thread: any; plain functions of their arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/url/url.hpp"

namespace shell::acl {

// The origin WebKit names in the Origin header of a request made by a page at `page`:
// scheme, host and port for web pages and for pages under the shell's own schemes
// (WebKit gives those a tuple origin too); none for pages with an opaque origin
// (data:, about:, sandboxed documents and the like), which WebKit sends as "null".
std::optional<std::string> request_origin_of(const url::Url& page);

// True only when the header is present and names exactly the origin of `page`.
// "null" never matches: an opaque origin is nobody's.
bool invoke_origin_matches(std::optional<std::string_view> origin_header, const url::Url& page);

}  // namespace shell::acl
