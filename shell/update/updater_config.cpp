/*
 * Validates the updater's JSON configuration and the http(s) addresses it and the manifests
 * supply. parse_updater_config reads the three switches first, because the insecure-transport
 * switch decides whether plain-http endpoints pass check_transport_address. It then reads the
 * endpoints, the required pubkey and the optional windows object. The updater also calls
 * check_transport_address on filled-in endpoints and on download addresses.
 */
#include "shell/update/updater_config.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace shell::update {
namespace {

using nlohmann::json;

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// Reads one switch that may be spelt two ways.
Result<bool> read_switch(const json& object, const char* camel, const char* hyphenated) {
  const auto a = object.find(camel);
  const auto b = object.find(hyphenated);
  // Either spelling is accepted, but not both. An absent switch is false, and a present one must
  // be a JSON boolean, so the text "true" is refused.
  if (a != object.end() && b != object.end())
    return fail(std::string("updater configuration: `") + camel + "` is given twice (also as `" + hyphenated + "`)");
  const auto it = a != object.end() ? a : b;
  if (it == object.end()) return false;
  if (!it->is_boolean())
    return fail(std::string("updater configuration: `") + it.key() + "` must be a boolean");
  return it->get<bool>();
}

}  // namespace

Result<void> check_transport_address(std::string_view url, bool allow_http) {
  std::string_view rest;
  if (starts_with_ignoring_case(url, "https://")) {
    rest = url.substr(8);
  } else if (starts_with_ignoring_case(url, "http://")) {
    if (!allow_http)
      return fail("the address `" + std::string(url) +
                  "` uses plain http; https is required unless dangerousInsecureTransportProtocol is set");
    rest = url.substr(7);
  } else {
    return fail("the address `" + std::string(url) + "` is not an http(s) URL");
  }
  // The authority ends at the first "/", "?" or "#". Everything up to the last "@" is user
  // information and is dropped.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  const auto port = authority.rfind(':');
  const bool bracketed = !authority.empty() && authority.front() == '[';
  std::string_view host = authority;
  // The last ":" splits off a port unless it lies inside the brackets. "[::1]:8443" gives the host
  // "[::1]", while in "[::1]" the "]" comes after the last ":", so the whole text stays the host.
  if (port != std::string_view::npos && (!bracketed || authority.find(']') < port)) host = authority.substr(0, port);
  if (host.empty() || host == "[]") return fail("the address `" + std::string(url) + "` has no host");
  // Every byte of the whole address is checked, space and DEL included; bytes above 0x7f pass.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
      return fail("the address `" + std::string(url) + "` contains blanks or control characters");
  return {};
}

Result<UpdaterConfig> parse_updater_config(const json& value) {
  if (!value.is_object()) return fail("updater configuration: expected a JSON object");
  UpdaterConfig config;

  auto insecure = read_switch(value, "dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol");
  if (!insecure) return std::unexpected(insecure.error());
  auto certs = read_switch(value, "dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs");
  if (!certs) return std::unexpected(certs.error());
  auto hostnames = read_switch(value, "dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames");
  if (!hostnames) return std::unexpected(hostnames.error());
  config.dangerous_insecure_transport_protocol = *insecure;
  config.dangerous_accept_invalid_certs = *certs;
  config.dangerous_accept_invalid_hostnames = *hostnames;

  if (const auto it = value.find("endpoints"); it != value.end()) {
    // Each endpoint is checked as written, placeholders and all; the updater checks it again after
    // filling them.
    if (!it->is_array()) return fail("updater configuration: `endpoints` must be an array of URL texts");
    for (const auto& element : *it) {
      if (!element.is_string()) return fail("updater configuration: every element of `endpoints` must be a text");
      auto text = element.get<std::string>();
      if (auto checked = check_transport_address(text, config.dangerous_insecure_transport_protocol); !checked)
        return fail("updater configuration: " + checked.error().message);
      config.endpoints.push_back(std::move(text));
    }
  }

  const auto pubkey = value.find("pubkey");
  if (pubkey == value.end()) return fail("updater configuration: `pubkey` is missing");
  if (!pubkey->is_string()) return fail("updater configuration: `pubkey` must be a text");
  // Only the type is checked here; the key text is used when a package is verified.
  config.pubkey = pubkey->get<std::string>();

  if (const auto it = value.find("windows"); it != value.end()) {
    if (!it->is_object()) return fail("updater configuration: `windows` must be an object");
    // The object is kept whole, without looking inside it.
    config.windows = *it;
  }
  return config;
}

}  // namespace shell::update
