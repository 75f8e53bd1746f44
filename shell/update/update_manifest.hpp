// The update manifest the service publishes, and what a check answer means. Pure.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "shell/base/error.hpp"
#include "shell/base/semver.hpp"
#include "shell/update/package_kind.hpp"
#include "shell/update/update_transport.hpp"

namespace shell::update {

struct UpdateManifest {
  SemanticVersion version;
  std::string version_text;  // as published, without the leading "v"s
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // as published, known to be RFC 3339
  std::optional<std::chrono::sys_time<std::chrono::milliseconds>> published_at;
  std::string url;        // the package for this platform
  std::string signature;  // base64 of its minisign signature file
};

// Parses a manifest JSON text. "version" (or "name") is required; "notes" and
// "pub_date" are optional (null counts as absent); with "platforms" the entry
// "linux-x86_64-<kind>" (known kinds only) or else "linux-x86_64" must be
// there; without it, top-level "url" and "signature" are required.
Result<UpdateManifest> parse_update_manifest(std::string_view json_text, PackageKind kind);

// True only when `offered` ranks above `current` in SemVer order.
bool is_newer(const SemanticVersion& offered, const SemanticVersion& current);

// One endpoint's answer: 204 is "no update" (nullopt), another 2xx is parsed,
// anything else fails this endpoint.
Result<std::optional<UpdateManifest>> read_check_response(const HttpResponse& response, PackageKind kind);

}  // namespace shell::update
