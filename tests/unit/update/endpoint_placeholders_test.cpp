/*
 * Checks that fill_endpoint_placeholders replaces `{{current_version}}`, `{{target}}`, `{{arch}}`
 * and `{{bundle_type}}` in an update endpoint. A single parameterised test fills each table row's
 * endpoint with fixed values and compares the result. The placeholders may be written literally or
 * percent-encoded with either hex case. Unknown names, unclosed braces and other percent escapes
 * are left untouched.
 */
#include "shell/update/endpoint_placeholders.hpp"

#include <gtest/gtest.h>

namespace {

using shell::update::EndpointValues;
using shell::update::fill_endpoint_placeholders;
using shell::update::PackageKind;

// One table row: a test name, the endpoint template, the package kind to fill `{{bundle_type}}`
// with, and the exact expected URL.
struct PlaceholderCase {
  const char* name;
  const char* endpoint;
  PackageKind kind;
  const char* expected;
};

class EndpointPlaceholderTable : public testing::TestWithParam<PlaceholderCase> {};

TEST_P(EndpointPlaceholderTable, Fills) {
  const auto& c = GetParam();
  // Fields go in the order current version, target, arch, kind, as the expected URLs show:
  // `{{target}}` becomes "linux" and `{{arch}}` becomes "x86_64".
  EndpointValues values{"1.2.3-beta.1", "linux", "x86_64", c.kind};
  EXPECT_EQ(fill_endpoint_placeholders(c.endpoint, values), c.expected);
}

// The name generator turns each row's name into the test's suffix, so names must stay unique and
// valid as gtest names. In "brace_run", "{{{target}}}" holds "{{target}}" with one extra brace on
// each side, which gives "{linux}".
INSTANTIATE_TEST_SUITE_P(
    Cases, EndpointPlaceholderTable,
    testing::Values(
        PlaceholderCase{"none", "https://u.example/desktop/latest.json", PackageKind::AppImage,
                        "https://u.example/desktop/latest.json"},
        PlaceholderCase{"all_plain",
                        "https://u.example/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}",
                        PackageKind::Deb, "https://u.example/linux/x86_64/1.2.3-beta.1?b=deb"},
        PlaceholderCase{"encoded_upper", "https://u.example/%7B%7Bcurrent_version%7D%7D/%7B%7Btarget%7D%7D",
                        PackageKind::Rpm, "https://u.example/1.2.3-beta.1/linux"},
        PlaceholderCase{"encoded_lower", "https://u.example/%7b%7barch%7d%7d-%7b%7Bbundle_type%7D%7d",
                        PackageKind::AppImage, "https://u.example/x86_64-appimage"},
        PlaceholderCase{"repeated", "https://u.example/{{arch}}/{{arch}}", PackageKind::Deb,
                        "https://u.example/x86_64/x86_64"},
        PlaceholderCase{"unknown_kind", "https://u.example/{{bundle_type}}", PackageKind::Unknown,
                        "https://u.example/unknown"},
        PlaceholderCase{"unknown_name_kept", "https://u.example/{{os}}/{{target}", PackageKind::Deb,
                        "https://u.example/{{os}}/{{target}"},
        PlaceholderCase{"other_percent_kept", "https://u.example/a%20b/%7B%7Bnope%7D%7D", PackageKind::Deb,
                        "https://u.example/a%20b/%7B%7Bnope%7D%7D"},
        PlaceholderCase{"brace_run", "https://u.example/{{{target}}}", PackageKind::Deb,
                        "https://u.example/{linux}"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
