/*
 * Builds the access authority for pages. granted_command_keys expands core's default set and the
 * granted services into a sorted set of "plugin:<service>|<command>" keys. make_page_access_grant
 * then gives each key three entries, each limited to the window label glob: one for local callers,
 * one for the site origin and one for the service's subdomains. The first glob or pattern that
 * fails to compile ends the build with that error, which build_page_access_grant rethrows as an
 * exception.
 */
#include "context/access/page_access_grant.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "context/access/service_commands.hpp"
#include "context/access/service_origins.hpp"
#include "qelm/settings.hpp"

namespace qelm {
namespace {

using shell::acl::CommandGrant;
using shell::acl::GrantOrigin;
using shell::acl::LabelGlob;
using shell::acl::OriginPattern;

constexpr std::string_view CORE_PREFIX = "core:";
constexpr std::string_view DEFAULT_SUFFIX = ":default";

// Searches the static service table one row at a time. The returned reference points into that
// table, so it stays valid after the local span is gone. An unknown key throws logic_error.
const access::ServiceCommands& service_of(std::string_view manifest_key) {
  const auto services = access::service_commands();
  const auto found = std::find_if(services.begin(), services.end(),
                                  [&](const access::ServiceCommands& s) { return s.manifest_key == manifest_key; });
  if (found == services.end()) throw std::logic_error("no commands for manifest " + std::string(manifest_key));
  return *found;
}

void add_default_commands(std::set<std::string>& keys, std::string_view manifest_key) {
  std::string_view service = manifest_key;
  // Strips "core:" only from the key text: "core:window" yields "plugin:window|..." and "updater"
  // yields "plugin:updater|...", while service_of still gets the full manifest key.
  if (service.starts_with(CORE_PREFIX)) service.remove_prefix(CORE_PREFIX.size());
  for (std::string_view command : service_of(manifest_key).default_set) {
    keys.insert("plugin:" + std::string(service) + "|" + std::string(command));
  }
}

// The commands of core's default set, through the area sets it names, and of
// the other granted services' default sets; ordered as the map will hold them.
std::set<std::string> granted_command_keys() {
  // The set removes duplicates and keeps the keys in the ascending order the map stores them in.
  std::set<std::string> keys;
  for (std::string_view member : access::core_default_set()) {
    // ":default" is 8 characters, so "core:path:default" becomes "core:path", a key of the service
    // table.
    member.remove_suffix(DEFAULT_SUFFIX.size());
    add_default_commands(keys, member);
  }
  for (std::string_view manifest_key : access::granted_service_manifests()) add_default_commands(keys, manifest_key);
  return keys;
}

shell::Result<CommandGrant> main_window_entry(GrantOrigin origin) {
  // With no web-view globs, admits_labels decides on this single window glob alone.
  auto glob = LabelGlob::compile(GRANTED_WINDOW_LABEL);
  if (!glob) return std::unexpected(glob.error());
  return CommandGrant{.scope_id = std::nullopt, .windows = {std::move(*glob)}, .webviews = {},
                      .origin = std::move(origin)};
}

}  // namespace

shell::Result<shell::acl::AccessAuthority> make_page_access_grant(
    std::map<std::string, shell::acl::AccessManifest> manifests, std::string_view site_origin,
    std::string_view service_domain) {
  const ServiceOrigins origins = service_origins(site_origin, service_domain);

  shell::acl::CommandGrantMap allowed;
  // There are 96 keys in this build: 92 from the nine core areas and 4 from the updater.
  for (const std::string& key : granted_command_keys()) {
    // Each entry compiles its own glob and pattern: nothing is shared between commands.
    std::vector<CommandGrant> entries;
    entries.reserve(3);
    auto local = main_window_entry(GrantOrigin::local());
    if (!local) return std::unexpected(local.error());
    entries.push_back(std::move(*local));
    // The local entry comes first, then the site origin, then the subdomain pattern, so every
    // key's entries run local, site, subdomains.
    for (std::string_view text : {std::string_view(origins.site), std::string_view(origins.subdomains)}) {
      auto pattern = OriginPattern::make(text);
      if (!pattern) return std::unexpected(pattern.error());
      auto remote = main_window_entry(GrantOrigin::remote(std::move(*pattern)));
      if (!remote) return std::unexpected(remote.error());
      entries.push_back(std::move(*remote));
    }
    // Keys come from a set, so no earlier entry is overwritten.
    allowed.insert_or_assign(key, std::move(entries));
  }

  shell::acl::AccessAuthority authority{
      .manifests = std::move(manifests),
      .allowed = std::move(allowed),
  };
  // One store per scope id; there are none.
  for (const auto& scope : authority.command_scopes) authority.command_scope_cache.try_emplace(scope.first);
  authority.has_app_manifest = false;
  return authority;
}

shell::acl::AccessAuthority build_page_access_grant(std::map<std::string, shell::acl::AccessManifest> manifests) {
  auto authority = make_page_access_grant(std::move(manifests), settings::SITE_ORIGIN, settings::SERVICE_DOMAIN);
  // Only the error's message is carried into the runtime_error.
  if (!authority) throw std::runtime_error(authority.error().message);
  return std::move(*authority);
}

}  // namespace qelm
