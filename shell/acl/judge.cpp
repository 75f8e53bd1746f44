/*
 * Decides whether a page may run a named command and, if it may, where the call goes. judge passes
 * the result of resolve_access to gate. resolve_access first lets any denied entry whose origin
 * admits the caller refuse the call. It then keeps copies of the allowed entries that admit both
 * labels and the caller. gate combines that answer with the split command name to give a Refused,
 * DispatchToPlugin or DispatchToApplication value, using the CallerOrigin that classify_caller
 * derives from rules built by LocalPageRules::make.
 */
#include "shell/acl/judge.hpp"

#include <algorithm>

namespace shell::acl {
namespace {

constexpr std::string_view PLUGIN_PREFIX = "plugin:";

}  // namespace

// True when either list has a glob matching its label, so an entry whose two lists are both empty
// admits no labels.
bool CommandGrant::admits_labels(std::string_view window_label, std::string_view webview_label) const noexcept {
  const auto any_matches = [](const std::vector<LabelGlob>& globs, std::string_view label) {
    return std::any_of(globs.begin(), globs.end(), [label](const LabelGlob& g) { return g.matches(label); });
  };
  return any_matches(webviews, webview_label) || any_matches(windows, window_label);
}

Result<LocalPageRules> LocalPageRules::make(std::string_view local_asset_origin,
                                            std::optional<std::string_view> frontend_url,
                                            std::vector<std::string> custom_schemes) {
  auto origin = url::parse(local_asset_origin);
  if (!origin) return fail("local asset origin \"" + std::string(local_asset_origin) + "\": " + origin.error().message);
  // Without a front-end URL the base is a copy of the asset origin, so classify_caller's second
  // test then compares against it including its port. A parse failure of either URL fails the
  // whole call, with the offending text quoted.
  url::Url base = *origin;
  if (frontend_url) {
    auto parsed = url::parse(*frontend_url);
    if (!parsed) return fail("front-end URL \"" + std::string(*frontend_url) + "\": " + parsed.error().message);
    base = std::move(*parsed);
  }
  return LocalPageRules{std::move(*origin), std::move(base), std::move(custom_schemes)};
}

CallerOrigin classify_caller(const url::Url& page, const LocalPageRules& rules) {
  const url::Url& asset = rules.local_asset_origin;
  // The asset test ignores the port and needs a non-empty hostname, so an asset origin without a
  // host never matches this test. The front-end test compares the port too.
  const bool on_asset_origin =
      page.scheme() == asset.scheme() && !asset.hostname().empty() && page.hostname() == asset.hostname();
  const url::Url& base = rules.frontend_base;
  const bool on_frontend_base =
      page.scheme() == base.scheme() && page.hostname() == base.hostname() && page.port() == base.port();
  const bool custom_scheme = std::find(rules.custom_schemes.begin(), rules.custom_schemes.end(),
                                       page.scheme()) != rules.custom_schemes.end();
  if (on_asset_origin || on_frontend_base || custom_scheme) return CallerOrigin::local();
  return CallerOrigin::remote(page);
}

CommandName split_command_name(std::string_view name) {
  if (!name.starts_with(PLUGIN_PREFIX)) return {CommandName::Kind::application, {}, {}};
  const std::string_view rest = name.substr(PLUGIN_PREFIX.size());
  // For example, "plugin:fs|read|x" gives service "fs" and command "read", and "plugin:fs" gives
  // service "fs" and an empty command. An application name leaves both views empty.
  const std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return {CommandName::Kind::plugin, rest, {}};
  const std::string_view after = rest.substr(bar + 1);
  return {CommandName::Kind::plugin, rest.substr(0, bar), after.substr(0, after.find('|'))};
}

std::optional<std::vector<CommandGrant>> resolve_access(const AccessAuthority& authority, std::string_view command,
                                                        std::string_view window_label,
                                                        std::string_view webview_label, const CallerOrigin& caller) {
  // Deny entries are checked before any allow entry and ignore labels, so a matching deny wins
  // even where some allow entry would admit the call.
  if (const auto denied = authority.denied.find(command); denied != authority.denied.end()) {
    for (const CommandGrant& entry : denied->second) {
      if (entry.origin.admits(caller)) return std::nullopt;
    }
  }
  const auto allowed = authority.allowed.find(command);
  if (allowed == authority.allowed.end()) return std::nullopt;

  std::vector<CommandGrant> admitting;
  for (const CommandGrant& entry : allowed->second) {
    // Labels first: the cheaper test, and both must hold.
    if (entry.admits_labels(window_label, webview_label) && entry.origin.admits(caller)) {
      admitting.push_back(entry);
    }
  }
  // An empty list is reported as no access, so gate never receives a present but empty list.
  if (admitting.empty()) return std::nullopt;
  return admitting;
}

Judgement gate(std::string_view name, std::optional<std::vector<CommandGrant>> access, bool has_app_manifest,
               const CallerOrigin& caller) {
  const CommandName parts = split_command_name(name);
  if (!access) {
    const bool unchecked_application_call =
        parts.kind == CommandName::Kind::application && caller.is_local() && !has_app_manifest;
    // The channel-data fetch name starts with "plugin:", so when it passes here it goes to the
    // plugin side as service "__bridge" and command "fetch_channel_data". It carries no grants
    // when no entry admitted it.
    if (!unchecked_application_call && name != CHANNEL_DATA_FETCH_COMMAND) return Refused{not_allowed_by_acl(name)};
  }
  std::vector<CommandGrant> grants = access ? std::move(*access) : std::vector<CommandGrant>{};
  if (parts.kind == CommandName::Kind::plugin) {
    return DispatchToPlugin{std::string(parts.service), std::string(parts.command), std::move(grants)};
  }
  return DispatchToApplication{std::string(name), std::move(grants)};
}

Judgement judge(const AccessAuthority& authority, std::string_view name, std::string_view window_label,
                std::string_view webview_label, const CallerOrigin& caller) {
  return gate(name, resolve_access(authority, name, window_label, webview_label, caller), authority.has_app_manifest,
              caller);
}

std::string not_allowed_by_acl(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

std::string plugin_not_found(std::string_view service) { return "plugin " + std::string(service) + " not found"; }

std::string plugin_command_not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

std::string application_command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace shell::acl
