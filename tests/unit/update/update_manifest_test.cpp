/*
 * Tests reading an updater response. parse_update_manifest turns JSON into a version, download URL
 * and signature, choosing a platforms entry by target, arch and package kind. Missing or mistyped
 * fields give exact error messages. Also tests parse_rfc3339 for publication dates, is_newer for
 * semantic-version order, and read_check_response. read_check_response maps HTTP status to no
 * update, a parsed manifest, or an error.
 */
#include "shell/update/update_manifest.hpp"

#include <gtest/gtest.h>

#include "shell/update/rfc3339.hpp"

namespace {

using shell::SemanticVersion;
using shell::update::HttpResponse;
using shell::update::is_newer;
using shell::update::PackageKind;
using shell::update::parse_update_manifest;
using shell::update::read_check_response;

struct ManifestCase {
  const char* name;
  const char* json;
  PackageKind kind;
  // The other three fields are checked only when error is null, so refusal rows leave them at
  // their empty defaults.
  const char* error;  // exact error text, or null when it must parse
  const char* version = "";
  const char* url = "";
  const char* signature = "";
};

class UpdateManifestTable : public testing::TestWithParam<ManifestCase> {};

TEST_P(UpdateManifestTable, ParsesOrRefuses) {
  const auto& c = GetParam();
  auto manifest = parse_update_manifest(c.json, c.kind);
  if (c.error) {
    ASSERT_FALSE(manifest) << "parsed, but should be refused";
    EXPECT_EQ(manifest.error().message, c.error);
    return;
  }
  ASSERT_TRUE(manifest) << manifest.error().message;
  EXPECT_EQ(manifest->version_text, c.version);
  // Both the kept text and the parsed version must print as the expected version.
  // "vv2.0.0-rc.1+b5" therefore becomes "2.0.0-rc.1+b5" in both, with every leading v dropped.
  EXPECT_EQ(manifest->version.to_string(), c.version);
  EXPECT_EQ(manifest->url, c.url);
  EXPECT_EQ(manifest->signature, c.signature);
}

// Offers a generic "linux-x86_64" entry and a kind-specific "linux-x86_64-deb" entry, plus an
// entry for another platform that must never be chosen.
constexpr const char* kPlatforms = R"({"version":"1.0.0","platforms":{
    "linux-x86_64":{"url":"https://d.example/generic","signature":"G"},
    "linux-x86_64-deb":{"url":"https://d.example/app.deb","signature":"D"},
    "darwin-aarch64":{"url":"https://d.example/mac","signature":"M"}}})";

// A Deb picks "linux-x86_64-deb". Rpm and Unknown have no own entry and fall back to
// "linux-x86_64". The missing-platform error names the kind key first, then the generic one.
// "other_members_ignored" also shows that a leap day with second 60 is an accepted pub_date, while
// 2023-02-29 is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateManifestTable,
    testing::Values(
        ManifestCase{"top_level", R"({"version":"1.2.3","url":"https://d.example/p","signature":"S"})",
                     PackageKind::AppImage, nullptr, "1.2.3", "https://d.example/p", "S"},
        ManifestCase{"leading_v_dropped", R"({"version":"vv2.0.0-rc.1+b5","url":"U","signature":"S"})",
                     PackageKind::AppImage, nullptr, "2.0.0-rc.1+b5", "U", "S"},
        ManifestCase{"name_instead_of_version", R"({"name":"v0.2.0","url":"U","signature":"S"})", PackageKind::Deb,
                     nullptr, "0.2.0", "U", "S"},
        ManifestCase{"other_members_ignored",
                     R"({"version":"1.0.0","url":"U","signature":"S","notes":"n","pub_date":"2024-02-29T23:59:60.25+01:30","extra":[1]})",
                     PackageKind::AppImage, nullptr, "1.0.0", "U", "S"},
        ManifestCase{"platform_with_kind", kPlatforms, PackageKind::Deb, nullptr, "1.0.0", "https://d.example/app.deb",
                     "D"},
        ManifestCase{"platform_generic_fallback", kPlatforms, PackageKind::Rpm, nullptr, "1.0.0",
                     "https://d.example/generic", "G"},
        ManifestCase{"platform_unknown_kind_uses_generic", kPlatforms, PackageKind::Unknown, nullptr, "1.0.0",
                     "https://d.example/generic", "G"},
        ManifestCase{"platforms_win_over_top_level",
                     R"({"version":"1.0.0","url":"TOP","signature":"T","platforms":{"linux-x86_64":{"url":"P","signature":"S"}}})",
                     PackageKind::AppImage, nullptr, "1.0.0", "P", "S"},
        ManifestCase{"platforms_without_ours",
                     R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"W","signature":"S"}}})",
                     PackageKind::AppImage, "the updater response has no platform `linux-x86_64-appimage` or `linux-x86_64`"},
        ManifestCase{"platform_entry_without_signature",
                     R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"P"}}})", PackageKind::Unknown,
                     "the platform `linux-x86_64` of the updater response has no `signature`"},
        ManifestCase{"url_missing", R"({"version":"1.0.0","signature":"S"})", PackageKind::AppImage,
                     "the `url` field was not set on the updater response"},
        ManifestCase{"signature_missing", R"({"version":"1.0.0","url":"U"})", PackageKind::AppImage,
                     "the `signature` field was not set on the updater response"},
        ManifestCase{"version_missing", R"({"url":"U","signature":"S"})", PackageKind::AppImage,
                     "the `version` field was not set on the updater response"},
        ManifestCase{"version_not_semver", R"({"version":"1.2","url":"U","signature":"S"})", PackageKind::AppImage,
                     "the updater response's version `1.2` is not a semantic version"},
        ManifestCase{"version_not_text", R"({"version":3,"url":"U","signature":"S"})", PackageKind::AppImage,
                     "the `version` field of the updater response is not a text"},
        ManifestCase{"notes_not_text", R"({"version":"1.0.0","notes":{},"url":"U","signature":"S"})",
                     PackageKind::AppImage, "the `notes` field of the updater response is not a text"},
        ManifestCase{"bad_pub_date", R"({"version":"1.0.0","pub_date":"yesterday","url":"U","signature":"S"})",
                     PackageKind::AppImage,
                     "the `pub_date` field of the updater response: `yesterday` is not an RFC 3339 date-time"},
        ManifestCase{"pub_date_feb_30", R"({"version":"1.0.0","pub_date":"2023-02-29T00:00:00Z","url":"U","signature":"S"})",
                     PackageKind::AppImage,
                     "the `pub_date` field of the updater response: `2023-02-29T00:00:00Z` is not an RFC 3339 date-time"},
        ManifestCase{"bad_json", R"({"version":"1.0.0",)", PackageKind::AppImage,
                     "the updater response is not valid JSON"},
        ManifestCase{"not_an_object", R"(["1.0.0"])", PackageKind::AppImage,
                     "the updater response is not a JSON object"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateManifest, KeepsNotesAndDate) {
  auto manifest = parse_update_manifest(
      R"({"version":"1.0.0","notes":"Fixes.","pub_date":"2024-05-01T14:30:00.5+02:00","url":"U","signature":"S"})",
      PackageKind::AppImage);
  ASSERT_TRUE(manifest) << manifest.error().message;
  EXPECT_EQ(manifest->notes, "Fixes.");
  EXPECT_EQ(manifest->pub_date, "2024-05-01T14:30:00.5+02:00");
  using namespace std::chrono;
  // 14:30:00.5 at +02:00 is 12:30:00.5 UTC, so published_at is stored as a UTC instant while
  // pub_date keeps the original text.
  EXPECT_EQ(manifest->published_at, sys_days(2024y / May / 1) + 12h + 30min + 500ms);
}

TEST(Rfc3339, ReadsOffsetsAndRefusesBadFields) {
  using namespace std::chrono;
  using shell::update::parse_rfc3339;
  // 23:00 at -01:00 on 31 December 1999 is midnight UTC on 1 January 2000. A lowercase "t" or "z"
  // and a space instead of "T" are accepted.
  EXPECT_EQ(parse_rfc3339("1999-12-31t23:00:00-01:00").value(), sys_days(2000y / January / 1) + 0h);
  EXPECT_EQ(parse_rfc3339("2024-02-29 08:09:10z").value(), sys_days(2024y / February / 29) + 8h + 9min + 10s);
  // Refused in turn are month 13, 31 April, hour 24, minute 60, a missing offset, an offset
  // without a colon, a dot without digits, a date alone, trailing space and a two-digit year.
  for (const char* bad : {"2024-13-01T00:00:00Z", "2024-04-31T00:00:00Z", "2024-01-01T24:00:00Z",
                          "2024-01-01T00:60:00Z", "2024-01-01T00:00:00", "2024-01-01T00:00:00+0100",
                          "2024-01-01T00:00:00.Z", "2024-01-01", "2024-01-01T00:00:00Z ", "24-01-01T00:00:00Z"})
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
}

// value() throws on unparsable text, so a typo in a test version fails loudly.
SemanticVersion version(const char* text) { return SemanticVersion::parse(text).value(); }

// is_newer(a, b) is true only when a comes strictly after b. A release outranks its own
// pre-releases, and equal versions are not newer.
TEST(IsNewer, FollowsSemverOrder) {
  EXPECT_TRUE(is_newer(version("0.1.1"), version("0.1.0")));
  EXPECT_TRUE(is_newer(version("0.10.0"), version("0.9.9")));  // numeric, not text order
  EXPECT_TRUE(is_newer(version("1.0.0"), version("1.0.0-rc.1")));
  EXPECT_TRUE(is_newer(version("1.0.0-rc.2"), version("1.0.0-rc.1")));
  EXPECT_FALSE(is_newer(version("0.1.0"), version("0.1.0")));
  EXPECT_FALSE(is_newer(version("0.0.9"), version("0.1.0")));
  EXPECT_FALSE(is_newer(version("1.0.0-rc.1"), version("1.0.0")));
}

TEST(CheckResponse, StatusDecides) {
  const std::string body = R"({"version":"1.0.0","url":"U","signature":"S"})";
  // Status 204 is a success carrying no manifest, meaning no update, and the body is not read.
  auto no_content = read_check_response(HttpResponse{204, body}, PackageKind::AppImage);
  ASSERT_TRUE(no_content);
  EXPECT_FALSE(no_content->has_value());

  for (long status : {200L, 203L, 299L}) {
    auto ok = read_check_response(HttpResponse{status, body}, PackageKind::AppImage);
    ASSERT_TRUE(ok && ok->has_value()) << status;
    EXPECT_EQ((*ok)->version_text, "1.0.0");
  }
  // Any status outside 200 to 299 is an error naming the status, even with a valid body. A 2xx
  // status with a body that is not JSON still fails.
  for (long status : {199L, 300L, 304L, 404L, 500L}) {
    auto failed = read_check_response(HttpResponse{status, body}, PackageKind::AppImage);
    ASSERT_FALSE(failed) << status;
    EXPECT_EQ(failed.error().message, "the update endpoint answered with status " + std::to_string(status));
  }
  EXPECT_FALSE(read_check_response(HttpResponse{200, "not json"}, PackageKind::AppImage));
}

}  // namespace
