// Judging a page's call against the access data.
//
// The command bridge, for every page invoke: classifies the caller
// (classify_caller), checks the invoke key itself, then, holding its lock over
// the access data, calls judge(); it releases the lock before it dispatches,
// since a Judgement owns everything it carries. Judging compiles nothing and
// allocates only the copies of the admitting entries.
//
// Thread: any; these functions only read what they are given.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/acl/access_authority.hpp"
#include "shell/base/asset_origin.hpp"
#include "shell/url/url.hpp"

namespace shell::acl {

// The bridge's own command that hands a page the data of a channel; it passes
// the gate whatever the access data say.
inline constexpr std::string_view CHANNEL_DATA_FETCH_COMMAND = "plugin:__bridge|fetch_channel_data";

// What makes a page one of the shell's own. Made once, when the shell is built.
struct LocalPageRules {
  url::Url local_asset_origin;
  url::Url frontend_base;  // the front-end URL, or the local asset origin
  std::vector<std::string> custom_schemes;

  // `frontend_url` is given when the front end is served from a URL rather than
  // from the local asset origin.
  static Result<LocalPageRules> make(std::string_view local_asset_origin = ASSET_ORIGIN,
                                     std::optional<std::string_view> frontend_url = std::nullopt,
                                     std::vector<std::string> custom_schemes = {});
};

// Local when the page is on the local asset origin (scheme and domain), on the
// front-end base (scheme, host and port), or under a registered custom scheme;
// remote with the page's URL otherwise.
CallerOrigin classify_caller(const url::Url& page, const LocalPageRules& rules);

// A command name taken apart. Views point into the name given.
struct CommandName {
  enum class Kind { plugin, application };
  Kind kind;
  std::string_view service;  // plugin: the text between "plugin:" and the first "|"
  std::string_view command;  // plugin: after that "|" up to a second one (empty without "|")
};

// "plugin:" (case-sensitive) starts a plugin command; anything else is an
// application command.
CommandName split_command_name(std::string_view name);

// Copies of the entries that admit the call, in stored order, or none. Denied
// entries that admit the caller's origin refuse whatever the labels.
std::optional<std::vector<CommandGrant>> resolve_access(const AccessAuthority& authority, std::string_view command,
                                                        std::string_view window_label,
                                                        std::string_view webview_label, const CallerOrigin& caller);

struct Refused {
  std::string message;  // the error value the page's invoke is rejected with
};
struct DispatchToPlugin {
  std::string service;
  std::string command;
  std::vector<CommandGrant> grants;  // empty when the call passed the gate unchecked
};
struct DispatchToApplication {
  std::string name;
  std::vector<CommandGrant> grants;  // empty when the call passed the gate unchecked
};
using Judgement = std::variant<Refused, DispatchToPlugin, DispatchToApplication>;

// The gate, given what resolve_access found: an application command from a
// local page while there is no application manifest, and the channel-data fetch
// command, go through unchecked; any other call without access is refused.
Judgement gate(std::string_view name, std::optional<std::vector<CommandGrant>> access, bool has_app_manifest,
               const CallerOrigin& caller);

// resolve_access followed by gate.
Judgement judge(const AccessAuthority& authority, std::string_view name, std::string_view window_label,
                std::string_view webview_label, const CallerOrigin& caller);

// Refusal texts.
std::string not_allowed_by_acl(std::string_view name);             // the gate
std::string plugin_not_found(std::string_view service);            // no service of that name
std::string plugin_command_not_found(std::string_view command);    // the service does not handle it
std::string application_command_not_found(std::string_view name);  // the handler does not handle it

}  // namespace shell::acl
