// The updater's configuration, as the application hands it over in JSON.
// Plain data; parse on any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/base/error.hpp"

namespace shell::update {

struct UpdaterConfig {
  // Lets endpoints and download addresses use plain http (loopback test builds).
  bool dangerous_insecure_transport_protocol = false;
  // TLS relaxations the HTTP transport is built with; nothing here reads them.
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  // Manifest addresses, tried in order; may hold the {{...}} placeholders.
  std::vector<std::string> endpoints;
  // Standard base64 of a minisign public-key file.
  std::string pubkey;
  // Installer options of another platform: type-checked, kept, unused on Linux.
  std::optional<nlohmann::json> windows;
};

// Reads the "updater" object. Switches also come in their hyphenated forms
// ("dangerous-accept-invalid-certs", ...); giving both forms of one switch is
// refused. Unknown keys are ignored; a known key of the wrong type, a missing
// `pubkey`, or an endpoint that is not an absolute http(s) address is refused.
// A plain-http endpoint is refused unless dangerousInsecureTransportProtocol is on.
Result<UpdaterConfig> parse_updater_config(const nlohmann::json& value);

// True when `url` is an absolute http or https address with a host; https is
// required unless `allow_http`. Shared by the endpoints and the download address.
Result<void> check_transport_address(std::string_view url, bool allow_http);

}  // namespace shell::update
