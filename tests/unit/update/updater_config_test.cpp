/*
 * Table-driven checks of parse_updater_config. Each ConfigCase gives a JSON text and either a
 * substring that the refusal message must contain, or the switch values, endpoints and `windows`
 * presence that the parsed config must carry. The single parameterized test parses the text with
 * nlohmann, then takes one of two branches depending on whether an error is expected. Every
 * accepted case must also yield pubkey "KEY", so each JSON meant to parse includes that key. The
 * table covers camelCase and hyphenated switch spellings, ignored unknown keys, the URL rules for
 * endpoints, and the shape of `windows`.
 */
#include "shell/update/updater_config.hpp"

#include <gtest/gtest.h>

namespace {

using shell::update::parse_updater_config;
using shell::update::UpdaterConfig;

// Fields are filled by position in aggregate initialization: name, json, error, then insecure,
// certs, hostnames, endpoints, has_windows. The defaults let a refusal case give only its first
// three fields.
struct ConfigCase {
  const char* name;
  const char* json;
  const char* error;  // substring of the error; null when it must parse
  bool insecure = false, certs = false, hostnames = false;
  std::vector<std::string> endpoints = {};
  bool has_windows = false;
};

// Holds no state; it exists only so TEST_P can take ConfigCase parameters.
class UpdaterConfigTable : public testing::TestWithParam<ConfigCase> {};

TEST_P(UpdaterConfigTable, ParsesOrRefuses) {
  const ConfigCase& c = GetParam();
  // nlohmann::json::parse throws on malformed text, so every case's json must be valid JSON;
  // refusals are expected from the config parser, not from the JSON parser.
  auto config = parse_updater_config(nlohmann::json::parse(c.json));
  if (c.error) {
    ASSERT_FALSE(config) << "parsed, but should be refused";
    // This is a substring match, so the parser may add context around the expected words; the full
    // message is printed when the match fails.
    EXPECT_NE(config.error().message.find(c.error), std::string::npos) << config.error().message;
    return;
  }
  ASSERT_TRUE(config) << config.error().message;
  EXPECT_EQ(config->dangerous_insecure_transport_protocol, c.insecure);
  EXPECT_EQ(config->dangerous_accept_invalid_certs, c.certs);
  EXPECT_EQ(config->dangerous_accept_invalid_hostnames, c.hostnames);
  // Compared exactly, in order and as text; placeholders such as {{target}} must come back
  // unexpanded, as the placeholders_allowed case requires.
  EXPECT_EQ(config->endpoints, c.endpoints);
  EXPECT_EQ(config->pubkey, "KEY");
  EXPECT_EQ(config->windows.has_value(), c.has_windows);
}

// The generator names each instance after ConfigCase::name, so names must be unique and consist
// only of letters, digits and underscores, as googletest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdaterConfigTable,
    testing::Values(
        ConfigCase{"as_built", R"({"endpoints":["https://qelm.example/desktop/latest.json"],"pubkey":"KEY"})", nullptr,
                   false, false, false, {"https://qelm.example/desktop/latest.json"}},
        ConfigCase{"only_pubkey", R"({"pubkey":"KEY"})", nullptr},
        ConfigCase{"camel_switches",
                   R"({"pubkey":"KEY","dangerousInsecureTransportProtocol":true,"dangerousAcceptInvalidCerts":true,
                       "dangerousAcceptInvalidHostnames":true,"endpoints":["http://127.0.0.1:1/x.json"]})",
                   nullptr, true, true, true, {"http://127.0.0.1:1/x.json"}},
        ConfigCase{"hyphen_switches",
                   R"({"pubkey":"KEY","dangerous-insecure-transport-protocol":true,"dangerous-accept-invalid-certs":true,
                       "dangerous-accept-invalid-hostnames":false})",
                   nullptr, true, true, false},
        ConfigCase{"switch_both_spellings",
                   R"({"pubkey":"KEY","dangerousAcceptInvalidCerts":true,"dangerous-accept-invalid-certs":false})",
                   "given twice"},
        ConfigCase{"unknown_keys_ignored", R"({"pubkey":"KEY","somethingElse":[1,2],"timeout":"x"})", nullptr},
        ConfigCase{"windows_object", R"({"pubkey":"KEY","windows":{"installMode":"passive"}})", nullptr, false,
                   false, false, {}, true},
        ConfigCase{"placeholders_allowed",
                   R"({"pubkey":"KEY","endpoints":["https://u.example/{{target}}/{{arch}}/{{current_version}}"]})",
                   nullptr, false, false, false, {"https://u.example/{{target}}/{{arch}}/{{current_version}}"}},
        ConfigCase{"not_an_object", R"(["pubkey"])", "expected a JSON object"},
        ConfigCase{"pubkey_missing", R"({"endpoints":[]})", "`pubkey` is missing"},
        ConfigCase{"pubkey_not_text", R"({"pubkey":42})", "`pubkey` must be a text"},
        ConfigCase{"switch_not_boolean", R"({"pubkey":"KEY","dangerousInsecureTransportProtocol":"yes"})",
                   "`dangerousInsecureTransportProtocol` must be a boolean"},
        ConfigCase{"hyphen_switch_not_boolean", R"({"pubkey":"KEY","dangerous-accept-invalid-hostnames":1})",
                   "`dangerous-accept-invalid-hostnames` must be a boolean"},
        ConfigCase{"endpoints_not_array", R"({"pubkey":"KEY","endpoints":"https://a.example/"})",
                   "`endpoints` must be an array"},
        ConfigCase{"endpoint_not_text", R"({"pubkey":"KEY","endpoints":[7]})", "must be a text"},
        ConfigCase{"endpoint_not_url", R"({"pubkey":"KEY","endpoints":["latest.json"]})", "is not an http(s) URL"},
        ConfigCase{"endpoint_file_scheme", R"({"pubkey":"KEY","endpoints":["file:///etc/passwd"]})",
                   "is not an http(s) URL"},
        ConfigCase{"endpoint_without_host", R"({"pubkey":"KEY","endpoints":["https:///latest.json"]})", "has no host"},
        ConfigCase{"http_needs_the_switch", R"({"pubkey":"KEY","endpoints":["http://qelm.example/latest.json"]})",
                   "uses plain http"},
        ConfigCase{"windows_not_object", R"({"pubkey":"KEY","windows":[]})", "`windows` must be an object"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
