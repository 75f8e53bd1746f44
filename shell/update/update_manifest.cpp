/*
 * Turns the JSON text an update endpoint returns into an UpdateManifest and decides what an
 * endpoint's HTTP answer means. parse_update_manifest reads the version with its leading "v"s
 * removed, the optional notes and publication date, and then the package address and signature.
 * These come either from a per-platform table through read_platform or from top-level fields.
 * optional_text is the shared reader that treats absent and null alike but refuses a wrong type.
 * read_check_response wraps the parser with the status rules.
 */
#include "shell/update/update_manifest.hpp"

#include <nlohmann/json.hpp>

#include "shell/update/rfc3339.hpp"

namespace shell::update {
namespace {

using nlohmann::json;

// A text member that may be absent (or null); wrong types are refused.
Result<std::optional<std::string>> optional_text(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return fail(std::string("the `") + key + "` field of the updater response is not a text");
  return std::optional<std::string>(it->get<std::string>());
}

Result<void> read_platform(const json& platforms, PackageKind kind, UpdateManifest& manifest) {
  if (!platforms.is_object()) return fail("the `platforms` field of the updater response is not an object");
  std::vector<std::string> keys;
  // The kind-specific key is tried before the generic one, so a manifest holding both gives a
  // known kind its own package. Unknown tries only the generic key.
  if (kind != PackageKind::Unknown) keys.push_back("linux-x86_64-" + std::string(package_kind_text(kind)));
  keys.push_back("linux-x86_64");
  for (const auto& key : keys) {
    const auto it = platforms.find(key);
    if (it == platforms.end()) continue;
    // Once a key is present its entry must be complete: a broken specific entry fails instead of
    // falling back to the generic one.
    if (!it->is_object()) return fail("the platform `" + key + "` of the updater response is not an object");
    auto url = optional_text(*it, "url");
    if (!url) return std::unexpected(url.error());
    auto signature = optional_text(*it, "signature");
    if (!signature) return std::unexpected(signature.error());
    if (!*url) return fail("the platform `" + key + "` of the updater response has no `url`");
    if (!*signature) return fail("the platform `" + key + "` of the updater response has no `signature`");
    manifest.url = std::move(**url);
    manifest.signature = std::move(**signature);
    return {};
  }
  std::string tried;
  // Names every key tried, joined as "`a` or `b`", for the error.
  for (const auto& key : keys) tried += (tried.empty() ? "`" : " or `") + key + "`";
  return fail("the updater response has no platform " + tried);
}

}  // namespace

Result<UpdateManifest> parse_update_manifest(std::string_view json_text, PackageKind kind) {
  // With exceptions off, malformed JSON comes back as a discarded value instead of throwing.
  const json document = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return fail("the updater response is not valid JSON");
  if (!document.is_object()) return fail("the updater response is not a JSON object");

  UpdateManifest manifest;
  auto version = optional_text(document, "version");
  if (!version) return std::unexpected(version.error());
  // Falls back to "name" only when "version" is absent or null. A "version" of the wrong type has
  // already failed above.
  if (!*version) {
    version = optional_text(document, "name");
    if (!version) return std::unexpected(version.error());
  }
  if (!*version) return fail("the `version` field was not set on the updater response");
  // Every leading "v" is removed, so "v1.2.0" and "vv1.2.0" both parse as 1.2.0, and version_text
  // keeps that bare text.
  std::string_view bare = **version;
  while (bare.starts_with('v')) bare.remove_prefix(1);
  auto parsed = SemanticVersion::parse(bare);
  if (!parsed) return fail("the updater response's version `" + **version + "` is not a semantic version");
  manifest.version = std::move(*parsed);
  manifest.version_text = std::string(bare);

  auto notes = optional_text(document, "notes");
  if (!notes) return std::unexpected(notes.error());
  manifest.notes = std::move(*notes);

  auto pub_date = optional_text(document, "pub_date");
  if (!pub_date) return std::unexpected(pub_date.error());
  // A present pub_date must parse. The published text is kept next to the parsed instant.
  if (*pub_date) {
    auto when = parse_rfc3339(**pub_date);
    if (!when) return fail("the `pub_date` field of the updater response: " + when.error().message);
    manifest.published_at = *when;
    manifest.pub_date = std::move(*pub_date);
  }

  // A non-null "platforms" takes precedence, and the top-level "url" and "signature" are then not
  // read at all.
  if (const auto platforms = document.find("platforms"); platforms != document.end() && !platforms->is_null()) {
    if (auto read = read_platform(*platforms, kind, manifest); !read) return std::unexpected(read.error());
    return manifest;
  }
  auto url = optional_text(document, "url");
  if (!url) return std::unexpected(url.error());
  if (!*url) return fail("the `url` field was not set on the updater response");
  auto signature = optional_text(document, "signature");
  if (!signature) return std::unexpected(signature.error());
  if (!*signature) return fail("the `signature` field was not set on the updater response");
  manifest.url = std::move(**url);
  manifest.signature = std::move(**signature);
  return manifest;
}

bool is_newer(const SemanticVersion& offered, const SemanticVersion& current) { return offered > current; }

Result<std::optional<UpdateManifest>> read_check_response(const HttpResponse& response, PackageKind kind) {
  // 204 is tested before the 2xx range, so it means no update instead of an empty body to parse.
  if (response.status == 204) return std::optional<UpdateManifest>{};
  if (response.status < 200 || response.status > 299)
    return fail("the update endpoint answered with status " + std::to_string(response.status));
  auto manifest = parse_update_manifest(response.body, kind);
  if (!manifest) return std::unexpected(manifest.error());
  return std::optional<UpdateManifest>(std::move(*manifest));
}

}  // namespace shell::update
