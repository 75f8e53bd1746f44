// A URL record and the WHATWG URL parser ("basic URL parser"), with the
// getters of the URL API. Pure value type; any thread, no shared state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/error.hpp"
#include "shell/url/host.hpp"

namespace shell::url {

// The parser's states; a state override starts parsing in one of them and
// changes only the part of the record it governs (the URL API setters and
// URL pattern canonicalisation use this).
enum class ParseState {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  hostname,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

class Url {
 public:
  Url() = default;

  // The URL API's getters.
  std::string href() const;
  std::string protocol() const { return scheme_ + ":"; }
  std::string username() const { return username_; }
  std::string password() const { return password_; }
  std::string host() const;
  std::string hostname() const { return host_ ? *host_ : std::string(); }
  std::string port() const { return port_ ? std::to_string(*port_) : std::string(); }
  std::string pathname() const;
  std::string search() const { return query_ && !query_->empty() ? "?" + *query_ : std::string(); }
  std::string hash() const { return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string(); }
  std::string origin() const;

  // The record itself.
  const std::string& scheme() const { return scheme_; }
  const std::optional<std::string>& serialized_host() const { return host_; }
  HostKind host_kind() const { return host_kind_; }
  std::optional<std::uint16_t> port_number() const { return port_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }
  bool has_opaque_path() const { return opaque_path_; }
  bool is_special() const;
  bool includes_credentials() const { return !username_.empty() || !password_.empty(); }
  // The serialisation without the fragment.
  std::string href_without_fragment() const;

  // Writers for code that builds records directly (URL pattern's dummy
  // URLs). `set_username`/`set_password` percent-encode as the standard's
  // "set the username/password" does.
  void set_scheme(std::string scheme) { scheme_ = std::move(scheme); }
  void set_username(std::string_view value);
  void set_password(std::string_view value);
  void clear_path();
  void set_opaque_path(std::string value);
  void set_query(std::optional<std::string> value) { query_ = std::move(value); }
  void set_fragment(std::optional<std::string> value) { fragment_ = std::move(value); }

  friend class Parser;

 private:
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  HostKind host_kind_ = HostKind::empty;
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;
  std::string opaque_path_value_;
  std::vector<std::string> path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Parses `input` (UTF-8; ill-formed sequences count as U+FFFD) against an
// optional base. Fails as the standard's parser does.
Result<Url> parse(std::string_view input, const Url* base = nullptr);

// Runs the basic URL parser on an existing record with a state override.
// Returns false where the standard returns failure; the record may then be
// partly changed, as in the standard.
bool parse_with_state_override(std::string_view input, Url& url, ParseState state_override);

// The special schemes and their default ports (-1 for "file").
bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace shell::url
