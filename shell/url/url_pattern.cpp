/*
 * Compiles URL patterns and matches URLs against them. A pattern arrives either as a constructor
 * string, which ConstructorStringParser splits into components, or as a UrlPatternInit.
 * process_init fills gaps from a base URL, and for inputs being matched it canonicalises each
 * component by running the URL parser over a dummy record. create compiles the eight components
 * into Components (pattern string, PCRE regex, group names and fast-path shortcuts) held in one
 * shared Compiled. test and exec reduce an input to eight strings and match them from protocol to
 * hash, stopping at the first mismatch.
 */
#include "shell/url/url_pattern.hpp"

#include <array>

#include "shell/url/pcre_regex.hpp"
#include "shell/url/url_pattern_parser.hpp"
#include "shell/url/utf8.hpp"

namespace shell::url {

using pattern::ComponentOptions;
using pattern::EncodingCallback;
using pattern::Part;
using pattern::PartModifier;
using pattern::PartType;
using pattern::Token;
using pattern::TokenType;

namespace {

// These are the schemes tried against the protocol component to decide whether special-scheme path
// rules apply; the set is the same as in is_special_scheme.
constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp", "file", "http", "https", "ws", "wss"};

// ---- Canonicalisation of component text through the URL parser ----

const Url& dummy_url() {
  // One parsed record, built on first use. The username, password, hostname, pathname, search and
  // hash canonicalisers copy it and then overwrite parts through setters or a state override.
  static const Url url = *parse("https://dummy.invalid/");
  return url;
}

Result<std::string> canonicalize_protocol(std::string_view value) {
  // Every canonicaliser returns "" for "" without running the parser.
  if (value.empty()) return std::string();
  // The scheme is checked by parsing a whole URL around it. "HTTP" gives "http", and a string that
  // cannot be a scheme, such as "1ab", fails because a relative parse has no base.
  auto parsed = parse(std::string(value) + "://dummy.invalid/");
  if (!parsed) return fail("invalid protocol in URL pattern: " + std::string(value));
  return parsed->scheme();
}

Result<std::string> canonicalize_username(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  url.set_username(value);
  return url.username();
}

Result<std::string> canonicalize_password(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  url.set_password(value);
  return url.password();
}

Result<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  // The parser would silently drop what follows one of these; a hostname
  // pattern holding one is refused instead.
  if (value.find_first_of("/?#\\") != std::string_view::npos) {
    return fail("invalid hostname in URL pattern: " + std::string(value));
  }
  Url url = dummy_url();
  // The host is taken from a hostname state override on a copy of the dummy URL. A ":" or an
  // invalid host makes that override fail.
  if (!parse_with_state_override(value, url, ParseState::hostname)) {
    return fail("invalid hostname in URL pattern: " + std::string(value));
  }
  return url.hostname();
}

// This path does not use the URL parser. It keeps only hex digits, brackets and colons and
// lower-cases letters, so "[::ABCD]" gives "[::abcd]".
Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') return fail("invalid IPv6 hostname in URL pattern");
    out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

Result<std::string> canonicalize_port(std::string_view value, std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  // The scheme decides which port is the default one, and so dropped.
  Url url;
  if (protocol) url.set_scheme(std::string(*protocol));
  // With protocol "https", "443" gives "" and "8443" gives "8443"; without a protocol no port is a
  // default. The override drops text after the digits, so "80x" gives "80".
  if (!parse_with_state_override(value, url, ParseState::port)) {
    return fail("invalid port in URL pattern: " + std::string(value));
  }
  return url.port();
}

Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // The parser puts a "/" in front of a path; a piece of a pattern may not
  // start with one, so a throwaway segment keeps it from doing so.
  const bool leading_slash = value.front() == '/';
  // "foo/bar" becomes "/-foo/bar", parses to "/-foo/bar", and loses its first two characters to
  // give "foo/bar".
  std::string modified = leading_slash ? std::string() : std::string("/-");
  modified += value;
  Url url = dummy_url();
  // The dummy's path is a single empty segment, which would otherwise add an extra "/" in front of
  // the new segments.
  url.clear_path();
  if (!parse_with_state_override(modified, url, ParseState::path_start)) {
    return fail("invalid pathname in URL pattern");
  }
  std::string result = url.pathname();
  if (!leading_slash) result.erase(0, 2);
  return result;
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  Url url;
  // A blank record with an opaque path makes the override encode the text as opaque-path text,
  // which encodes only C0 controls, DEL and non-ASCII bytes.
  url.set_opaque_path(std::string());
  if (!parse_with_state_override(value, url, ParseState::opaque_path)) {
    return fail("invalid pathname in URL pattern");
  }
  return url.pathname();
}

Result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  // Starting from an empty query makes the result the encoded text alone. Special-query rules
  // apply because the dummy is https, so "a b" gives "a%20b".
  url.set_query(std::string());
  if (!parse_with_state_override(value, url, ParseState::query)) return fail("invalid search in URL pattern");
  return url.query().value_or(std::string());
}

Result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  // The result is the fragment-encoded text alone; for example, "a`b" gives "a%60b".
  url.set_fragment(std::string());
  if (!parse_with_state_override(value, url, ParseState::fragment)) return fail("invalid hash in URL pattern");
  return url.fragment().value_or(std::string());
}

// ---- Processing a URLPatternInit ----

enum class InitType { pattern, url };

std::string escape_if_pattern(std::string_view value, InitType type) {
  // For patterns, text taken from a base URL is escaped so that characters such as "*" or ":" in
  // it stay literal instead of acting as pattern syntax.
  return type == InitType::pattern ? pattern::escape_pattern_string(value) : std::string(value);
}

bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::url) return false;
  if (input.size() < 2) return false;
  // For patterns, "\/" and "{/" also count as absolute, since each still begins with a literal
  // "/".
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

template <typename F>
Result<std::string> unless_pattern(std::string_view value, InitType type, F canonicalize) {
  // Pattern text is kept raw here; compile_component later canonicalises its fixed pieces through
  // the encoding callback.
  if (type == InitType::pattern) return std::string(value);
  return canonicalize(value);
}

Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type, const UrlPatternInit& defaults) {
  UrlPatternInit result = defaults;
  result.base_url.reset();
  std::optional<Url> base;
  if (init.base_url) {
    auto parsed = parse(*init.base_url);
    if (!parsed) return fail("invalid base URL: " + *init.base_url);
    base = std::move(*parsed);
    const Url& b = *base;
    if (!init.protocol) result.protocol = escape_if_pattern(b.scheme(), type);
    // Credentials come from the base only for URL inputs. A pattern with a base URL leaves them
    // unset, so create later makes them "*".
    if (type != InitType::pattern && !init.protocol && !init.hostname && !init.port && !init.username) {
      result.username = escape_if_pattern(b.username(), type);
    }
    if (type != InitType::pattern && !init.protocol && !init.hostname && !init.port && !init.username &&
        !init.password) {
      result.password = escape_if_pattern(b.password(), type);
    }
    if (!init.protocol && !init.hostname) result.hostname = escape_if_pattern(b.hostname(), type);
    // The port is not escaped because it is only digits.
    if (!init.protocol && !init.hostname && !init.port) result.port = b.port();
    if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
      result.pathname = escape_if_pattern(b.pathname(), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
      result.search = escape_if_pattern(b.query().value_or(""), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search && !init.hash) {
      result.hash = escape_if_pattern(b.fragment().value_or(""), type);
    }
  }
  if (init.protocol) {
    std::string_view stripped = *init.protocol;
    // A trailing ":", as in "https:", is dropped before canonicalising.
    if (stripped.ends_with(':')) stripped.remove_suffix(1);
    auto v = unless_pattern(stripped, type, canonicalize_protocol);
    if (!v) return std::unexpected(v.error());
    result.protocol = std::move(*v);
  }
  if (init.username) {
    auto v = unless_pattern(*init.username, type, canonicalize_username);
    if (!v) return std::unexpected(v.error());
    result.username = std::move(*v);
  }
  if (init.password) {
    auto v = unless_pattern(*init.password, type, canonicalize_password);
    if (!v) return std::unexpected(v.error());
    result.password = std::move(*v);
  }
  if (init.hostname) {
    auto v = unless_pattern(*init.hostname, type, canonicalize_hostname);
    if (!v) return std::unexpected(v.error());
    result.hostname = std::move(*v);
  }
  // The port is canonicalised against the protocol settled above, from init or from the base, so
  // that protocol's default port is dropped.
  const std::string protocol = result.protocol.value_or("");
  if (init.port) {
    auto v = unless_pattern(*init.port, type,
                            [&](std::string_view value) { return canonicalize_port(value, protocol); });
    if (!v) return std::unexpected(v.error());
    result.port = std::move(*v);
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // A relative pathname against a non-opaque base gets the base path up to and including its
    // last "/": "c" with base path "/a/b" gives "/a/c".
    if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      const std::string base_path = escape_if_pattern(base->pathname(), type);
      const std::size_t slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    if (type == InitType::url) {
      // An empty protocol is canonicalised with list-path rules, as special schemes are; any other
      // non-special protocol uses opaque-path rules.
      auto v = (protocol.empty() || is_special_scheme(protocol)) ? canonicalize_pathname(pathname)
                                                                 : canonicalize_opaque_pathname(pathname);
      if (!v) return std::unexpected(v.error());
      pathname = std::move(*v);
    }
    result.pathname = std::move(pathname);
  }
  if (init.search) {
    std::string_view stripped = *init.search;
    // A leading "?" is dropped here, and a leading "#" for the hash below.
    if (stripped.starts_with('?')) stripped.remove_prefix(1);
    auto v = unless_pattern(stripped, type, canonicalize_search);
    if (!v) return std::unexpected(v.error());
    result.search = std::move(*v);
  }
  if (init.hash) {
    std::string_view stripped = *init.hash;
    if (stripped.starts_with('#')) stripped.remove_prefix(1);
    auto v = unless_pattern(stripped, type, canonicalize_hash);
    if (!v) return std::unexpected(v.error());
    result.hash = std::move(*v);
  }
  return result;
}

// ---- Components ----

struct Component {
  // Normalised pattern text. UrlPattern's getters return it, and create compares it with the
  // default port.
  std::string pattern_string;
  PcreRegex regex;
  // One name per capturing group in group order; entry i pairs with the i-th value that
  // PcreRegex::exec returns.
  std::vector<std::string> names;
  // Per group: an optional group with no prefix or suffix. ECMAScript never
  // lets such a group match the empty string, so an empty capture there
  // reads as a group that took no part.
  std::vector<bool> bare_optional;
  bool has_regexp_groups = false;
  // Shapes that need no regular expression to match.
  enum class Shortcut { none, anything, exactly } shortcut = Shortcut::none;
  // The concatenated fixed text that Shortcut::exactly compares against.
  std::string exact;
};

// Parses the pattern text into parts, with fixed pieces canonicalised through `encode`, then
// generates a regex and its group names and compiles the regex. It also records, per part, whether
// it is a bare optional, and whether any part is a custom regexp. It picks a shortcut: a lone
// unmodified "*" matches anything, and a pattern made only of unmodified fixed parts, matched
// case-sensitively, compares as a plain string. Parse and compile errors are returned.
Result<Component> compile_component(std::string_view input, const EncodingCallback& encode,
                                    const ComponentOptions& options) {
  auto parts = pattern::parse_pattern_string(input, options, encode);
  if (!parts) return std::unexpected(parts.error());
  auto generated = pattern::generate_regex_and_names(*parts, options);
  auto regex = PcreRegex::compile(generated.regex, options.ignore_case);
  if (!regex) return std::unexpected(regex.error());
  Component component;
  component.pattern_string = pattern::generate_pattern_string(*parts, options);
  component.regex = std::move(*regex);
  component.names = std::move(generated.names);
  bool all_fixed = true;
  for (const Part& part : *parts) {
    // Fixed text has no group, so bare_optional gets one entry for each non-fixed part, in part
    // order.
    if (part.type != PartType::fixed_text) {
      component.bare_optional.push_back(part.modifier == PartModifier::optional && part.prefix.empty() &&
                                        part.suffix.empty());
    }
    if (part.type == PartType::regexp) component.has_regexp_groups = true;
    if (part.type != PartType::fixed_text || part.modifier != PartModifier::none) all_fixed = false;
  }
  if (parts->size() == 1 && (*parts)[0].type == PartType::full_wildcard && (*parts)[0].prefix.empty() &&
      (*parts)[0].suffix.empty() && (*parts)[0].modifier == PartModifier::none) {
    // "^(.*)$": component values never hold line terminators.
    component.shortcut = Component::Shortcut::anything;
  } else if (all_fixed && !options.ignore_case) {
    component.shortcut = Component::Shortcut::exactly;
    for (const Part& part : *parts) component.exact += part.value;
  }
  return component;
}

bool component_matches(const Component& c, std::string_view input) {
  switch (c.shortcut) {
    // The full wildcard needs no check, since its regex would accept any component value.
    case Component::Shortcut::anything: return true;
    case Component::Shortcut::exactly: return input == c.exact;
    case Component::Shortcut::none: break;
  }
  return c.regex.matches(input);
}

std::optional<UrlPatternComponentResult> component_exec(const Component& c, std::string_view input) {
  UrlPatternComponentResult result;
  result.input = std::string(input);
  if (c.shortcut == Component::Shortcut::anything) {
    // The full wildcard's one group gets the whole input, as its regex capture would.
    result.groups.emplace_back(c.names.at(0), std::string(input));
    return result;
  }
  if (c.shortcut == Component::Shortcut::exactly) {
    if (input != c.exact) return std::nullopt;
    // An exact match has no groups, so the result lists none.
    return result;
  }
  auto groups = c.regex.exec(input);
  if (!groups) return std::nullopt;
  // The loop is bounded by both counts, so neither captures nor names are read past their end.
  for (std::size_t i = 0; i < groups->size() && i < c.names.size(); ++i) {
    auto& value = (*groups)[i];
    // An empty capture of a bare optional group is reported as unset, not as an empty string.
    if (c.bare_optional[i] && value && value->empty()) value.reset();
    result.groups.emplace_back(c.names[i], std::move(value));
  }
  return result;
}

bool protocol_matches_special_scheme(const Component& protocol) {
  for (std::string_view scheme : kSpecialSchemes) {
    if (component_matches(protocol, scheme)) return true;
  }
  return false;
}

// This decides which encoder the hostname uses. A pattern beginning with "[", or with "\[" or
// "{[", is treated as an IPv6 literal.
bool hostname_pattern_is_ipv6(std::string_view input) {
  if (utf8::length(input) < 2) return false;
  if (input[0] == '[') return true;
  return (input[0] == '{' || input[0] == '\\') && input[1] == '[';
}

// ---- The constructor string parser ----

class ConstructorStringParser {
 public:
  enum class State { init, protocol, authority, username, password, hostname, port, pathname, search, hash, done };

  explicit ConstructorStringParser(std::u32string input) : input_(std::move(input)) {}

  // token_increment_ is reset to 1 on each pass. change_state and rewind set it to 0, so the index
  // they chose is not advanced a second time.
  Result<UrlPatternInit> run() {
    auto tokens = pattern::tokenize(input_, pattern::TokenizePolicy::lenient);
    if (!tokens) return std::unexpected(tokens.error());
    tokens_ = std::move(*tokens);
    while (token_index_ < tokens_.size()) {
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::end) {
        // The input ended without a protocol ":", so it is all relative. A leading "#" or "?"
        // chooses hash or search; otherwise the whole string becomes the pathname.
        if (state_ == State::init) {
          rewind();
          if (is_hash_prefix()) {
            change_state(State::hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else {
            change_state(State::pathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        // An authority that ended without "@" had no credentials, so it is scanned again as a
        // hostname.
        if (state_ == State::authority) {
          rewind_and_set_state(State::hostname);
          token_index_ += token_increment_;
          continue;
        }
        // In any other state, the component in progress is saved and parsing stops.
        change_state(State::done, 0);
        break;
      }
      // Inside "{...}" no token changes the component; only the closing "}" falls through to the
      // state switch.
      if (is_group_open()) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (is_group_close()) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      switch (state_) {
        case State::init:
          // A ":" in the init state means the text so far is a protocol. The parser rewinds so the
          // protocol state reads that text from its start.
          if (is_protocol_suffix()) rewind_and_set_state(State::protocol);
          break;
        case State::protocol:
          if (is_protocol_suffix()) {
            // The protocol text is compiled now to learn whether it can match a special scheme.
            // That answer decides whether an authority may follow without "//", and whether a
            // missing pathname becomes "/".
            if (auto r = compute_protocol_matches_special_scheme(); !r) return std::unexpected(r.error());
            State next = State::pathname;
            std::size_t skip = 1;
            if (next_is_authority_slashes()) {
              next = State::authority;
              // A skip of 3 passes ":", "/" and "/".
              skip = 3;
            } else if (protocol_matches_special_scheme_) {
              // Special schemes read an authority even without "//", as in "https:a.com".
              next = State::authority;
            }
            change_state(next, skip);
          }
          break;
        case State::authority:
          if (is_identity_terminator()) {
            // An "@" means the authority began with credentials, so the parser rewinds and reads
            // them as the username.
            rewind_and_set_state(State::username);
          } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
            rewind_and_set_state(State::hostname);
          }
          break;
        case State::username:
          if (is_password_prefix()) {
            change_state(State::password, 1);
          } else if (is_identity_terminator()) {
            change_state(State::hostname, 1);
          }
          break;
        case State::password:
          if (is_identity_terminator()) change_state(State::hostname, 1);
          break;
        case State::hostname:
          // Brackets are counted so that a ":" inside an IPv6 literal is not taken as the port.
          if (is_ipv6_open()) {
            ++ipv6_bracket_depth_;
          } else if (is_ipv6_close()) {
            --ipv6_bracket_depth_;
          } else if (is_port_prefix() && ipv6_bracket_depth_ == 0) {
            change_state(State::port, 1);
          } else if (is_pathname_start()) {
            change_state(State::pathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::hash, 1);
          }
          break;
        case State::port:
          if (is_pathname_start()) {
            change_state(State::pathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::hash, 1);
          }
          break;
        case State::pathname:
          if (is_search_prefix()) {
            change_state(State::search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::hash, 1);
          }
          break;
        case State::search:
          if (is_hash_prefix()) change_state(State::hash, 1);
          break;
        case State::hash:
        case State::done:
          break;
      }
      token_index_ += token_increment_;
    }
    // A hostname with no port should match only URLs without a port, so the port becomes ""
    // instead of a wildcard.
    if (result_.hostname && !result_.port) result_.port = std::string();
    return std::move(result_);
  }

 private:
  // Where each state's text is stored. init, authority and done have no field, which is why
  // change_state skips them.
  std::optional<std::string>* field(State state) {
    switch (state) {
      case State::protocol: return &result_.protocol;
      case State::username: return &result_.username;
      case State::password: return &result_.password;
      case State::hostname: return &result_.hostname;
      case State::port: return &result_.port;
      case State::pathname: return &result_.pathname;
      case State::search: return &result_.search;
      case State::hash: return &result_.hash;
      default: return nullptr;
    }
  }

  void change_state(State next, std::size_t skip) {
    if (state_ != State::init && state_ != State::authority && state_ != State::done) {
      *field(state_) = make_component_string();
    }
    if (state_ != State::init && next != State::done) {
      const bool before_host = state_ == State::protocol || state_ == State::authority ||
                               state_ == State::username || state_ == State::password;
      const bool before_path = before_host || state_ == State::hostname || state_ == State::port;
      if (before_host && (next == State::port || next == State::pathname || next == State::search ||
                          next == State::hash) &&
          !result_.hostname) {
        result_.hostname = std::string();
      }
      if (before_path && (next == State::search || next == State::hash) && !result_.pathname) {
        // Special schemes have the path "/" when none is written; other schemes have the empty
        // path.
        result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
      }
      if ((before_path || state_ == State::pathname) && next == State::hash && !result_.search) {
        result_.search = std::string();
      }
    }
    state_ = next;
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  const Token& safe_token(std::size_t index) const {
    if (index < tokens_.size()) return tokens_[index];
    // Past the end, the final token is returned, so lookahead beyond the input reads as that
    // token.
    return tokens_.back();
  }
  bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
    const Token& token = safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::character || token.type == TokenType::escaped_character ||
           token.type == TokenType::invalid_character;
  }
  bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, "/") && is_non_special_pattern_char(token_index_ + 2, "/");
  }
  bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, "@"); }
  bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool is_port_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, "/"); }
  bool is_search_prefix() const {
    if (is_non_special_pattern_char(token_index_, "?")) return true;
    // A "?" token that is not a plain character is an optional modifier after a name, regexp,
    // group close or "*". At the start, or after ordinary text, it still begins the search, as in
    // "/a?x".
    if (tokens_[token_index_].value != "?") return false;
    if (token_index_ == 0) return true;
    const Token& previous = safe_token(token_index_ - 1);
    return previous.type != TokenType::name && previous.type != TokenType::regexp &&
           previous.type != TokenType::close && previous.type != TokenType::asterisk;
  }
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, "#"); }
  bool is_group_open() const { return tokens_[token_index_].type == TokenType::open; }
  bool is_group_close() const { return tokens_[token_index_].type == TokenType::close; }
  bool is_ipv6_open() const { return is_non_special_pattern_char(token_index_, "["); }
  bool is_ipv6_close() const { return is_non_special_pattern_char(token_index_, "]"); }

  // The text from the component's first token up to the current token, cut from the code-point
  // input by token index and re-encoded as UTF-8.
  std::string make_component_string() const {
    const Token& token = tokens_[token_index_];
    const std::size_t start = safe_token(component_start_).index;
    const std::size_t end = token.index;
    return utf8::encode(std::u32string_view(input_).substr(start, end - start));
  }

  Result<void> compute_protocol_matches_special_scheme() {
    auto protocol = compile_component(make_component_string(), canonicalize_protocol, pattern::default_options());
    if (!protocol) return std::unexpected(protocol.error());
    protocol_matches_special_scheme_ = protocol_matches_special_scheme(*protocol);
    return {};
  }

  std::u32string input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  int group_depth_ = 0;
  int ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::init;
};

// Every string, the base URL included, passes through utf8::sanitize; fields that are absent stay
// absent.
UrlPatternInit sanitized(const UrlPatternInit& init) {
  UrlPatternInit out;
  const auto copy = [](const std::optional<std::string>& in, std::optional<std::string>& to) {
    if (in) to = utf8::sanitize(*in);
  };
  copy(init.protocol, out.protocol);
  copy(init.username, out.username);
  copy(init.password, out.password);
  copy(init.hostname, out.hostname);
  copy(init.port, out.port);
  copy(init.pathname, out.pathname);
  copy(init.search, out.search);
  copy(init.hash, out.hash);
  copy(init.base_url, out.base_url);
  return out;
}

}  // namespace

// ---- UrlPattern ----

struct UrlPattern::Compiled {
  // The eight compiled components, shared by every copy of a UrlPattern.
  Component protocol, username, password, hostname, port, pathname, search, hash;
};

Result<UrlPatternInit> parse_constructor_string(std::string_view input, std::optional<std::string_view> base_url) {
  auto init = ConstructorStringParser(utf8::decode(input)).run();
  if (!init) return init;
  if (!base_url && !init->protocol) {
    return fail("URL pattern \"" + std::string(input) + "\" names no protocol and has no base URL");
  }
  if (base_url) init->base_url = utf8::sanitize(*base_url);
  return init;
}

Result<UrlPattern> UrlPattern::create(std::string_view input, std::optional<std::string_view> base_url,
                                      UrlPatternOptions options) {
  auto init = parse_constructor_string(input, base_url);
  if (!init) return std::unexpected(init.error());
  return create(*init, options);
}

Result<UrlPattern> UrlPattern::from_input(const UrlPatternInput& input, std::optional<std::string_view> base_url,
                                          UrlPatternOptions options) {
  // A string may come with a separate base; parts carry any base in their own base_url field.
  if (const auto* text = std::get_if<std::string>(&input)) return create(*text, base_url, options);
  if (base_url) return fail("a URL pattern made from parts takes no separate base URL");
  return create(std::get<UrlPatternInit>(input), options);
}

// Components that init leaves unset match anything ("*"). Components are compiled from protocol to
// hash, and the first error is returned.
Result<UrlPattern> UrlPattern::create(const UrlPatternInit& init, UrlPatternOptions options) {
  auto processed = process_init(sanitized(init), InitType::pattern, UrlPatternInit{});
  if (!processed) return std::unexpected(processed.error());
  UrlPatternInit& p = *processed;
  for (auto* member : {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname, &p.search, &p.hash}) {
    if (!*member) *member = "*";
  }
  auto compiled = std::make_shared<Compiled>();
  const auto assign = [](Component& to, Result<Component> from) -> Result<void> {
    if (!from) return std::unexpected(from.error());
    to = std::move(*from);
    return {};
  };
  Result<void> ok;
  const ComponentOptions defaults = pattern::default_options();
  if (ok = assign(compiled->protocol, compile_component(*p.protocol, canonicalize_protocol, defaults)); !ok) {
    return std::unexpected(ok.error());
  }
  if (ok = assign(compiled->username, compile_component(*p.username, canonicalize_username, defaults)); !ok) {
    return std::unexpected(ok.error());
  }
  if (ok = assign(compiled->password, compile_component(*p.password, canonicalize_password, defaults)); !ok) {
    return std::unexpected(ok.error());
  }
  const EncodingCallback host_encoding =
      hostname_pattern_is_ipv6(*p.hostname) ? canonicalize_ipv6_hostname : canonicalize_hostname;
  if (ok = assign(compiled->hostname, compile_component(*p.hostname, host_encoding, pattern::hostname_options()));
      !ok) {
    return std::unexpected(ok.error());
  }
  const EncodingCallback port_encoding = [](std::string_view value) { return canonicalize_port(value, std::nullopt); };
  if (ok = assign(compiled->port, compile_component(*p.port, port_encoding, defaults)); !ok) {
    return std::unexpected(ok.error());
  }
  // A special scheme's default port, however written, means no port.
  if (const auto port = default_port(*p.protocol); port && compiled->port.pattern_string == std::to_string(*port)) {
    ok = assign(compiled->port, compile_component("", port_encoding, defaults));
    if (!ok) return std::unexpected(ok.error());
  }
  ComponentOptions compile_options = defaults;
  // Only pathname, search and hash take the caller's ignore_case. The earlier components were
  // compiled with the fixed option sets.
  compile_options.ignore_case = options.ignore_case;
  // Path rules apply when the protocol pattern can match any special scheme, as "*" or "http" can;
  // otherwise opaque-path rules apply.
  if (protocol_matches_special_scheme(compiled->protocol)) {
    ComponentOptions path_options = pattern::pathname_options();
    path_options.ignore_case = options.ignore_case;
    ok = assign(compiled->pathname, compile_component(*p.pathname, canonicalize_pathname, path_options));
  } else {
    ok = assign(compiled->pathname, compile_component(*p.pathname, canonicalize_opaque_pathname, compile_options));
  }
  if (!ok) return std::unexpected(ok.error());
  if (ok = assign(compiled->search, compile_component(*p.search, canonicalize_search, compile_options)); !ok) {
    return std::unexpected(ok.error());
  }
  if (ok = assign(compiled->hash, compile_component(*p.hash, canonicalize_hash, compile_options)); !ok) {
    return std::unexpected(ok.error());
  }
  UrlPattern pattern;
  pattern.compiled_ = std::move(compiled);
  return pattern;
}

namespace {

// The eight values that a pattern is matched against.
struct Values {
  std::string protocol, username, password, hostname, port, pathname, search, hash;
};

Values values_of(const Url& url) {
  return Values{url.scheme(),   url.username(), url.password(),          url.hostname(),
                url.port(),     url.pathname(), url.query().value_or(""), url.fragment().value_or("")};
}

std::optional<Values> values_of(const UrlPatternInit& input) {
  // Defaults of "" mean every field is set after process_init, so each dereference below has a
  // value.
  const UrlPatternInit empty{"", "", "", "", "", "", "", "", std::nullopt};
  auto applied = process_init(sanitized(input), InitType::url, empty);
  if (!applied) return std::nullopt;
  return Values{*applied->protocol, *applied->username, *applied->password, *applied->hostname,
                *applied->port,     *applied->pathname, *applied->search,   *applied->hash};
}

// Short-circuits at the first component that does not match.
bool all_match(const UrlPattern::Compiled& c, const Values& v) {
  return component_matches(c.protocol, v.protocol) && component_matches(c.username, v.username) &&
         component_matches(c.password, v.password) && component_matches(c.hostname, v.hostname) &&
         component_matches(c.port, v.port) && component_matches(c.pathname, v.pathname) &&
         component_matches(c.search, v.search) && component_matches(c.hash, v.hash);
}

// Runs each component's exec from protocol to hash; the first component that fails makes the whole
// result nullopt.
std::optional<UrlPatternResult> exec_all(const UrlPattern::Compiled& c, const Values& v,
                                         std::vector<UrlPatternInput> inputs) {
  UrlPatternResult result;
  const std::pair<const Component*, const std::string*> pairs[] = {
      {&c.protocol, &v.protocol}, {&c.username, &v.username}, {&c.password, &v.password},
      {&c.hostname, &v.hostname}, {&c.port, &v.port},         {&c.pathname, &v.pathname},
      {&c.search, &v.search},     {&c.hash, &v.hash},
  };
  UrlPatternComponentResult* outs[] = {&result.protocol, &result.username, &result.password, &result.hostname,
                                       &result.port,     &result.pathname, &result.search,   &result.hash};
  for (std::size_t i = 0; i < 8; ++i) {
    auto r = component_exec(*pairs[i].first, *pairs[i].second);
    if (!r) return std::nullopt;
    *outs[i] = std::move(*r);
  }
  result.inputs = std::move(inputs);
  return result;
}

// A base that fails to parse makes the input fail as well.
std::optional<Url> parse_with_base(std::string_view input, std::optional<std::string_view> base) {
  if (base) {
    auto base_url = parse(*base);
    if (!base_url) return std::nullopt;
    auto url = parse(input, &*base_url);
    if (!url) return std::nullopt;
    return std::move(*url);
  }
  auto url = parse(input);
  if (!url) return std::nullopt;
  return std::move(*url);
}

}  // namespace

// Any parse failure counts as no match, not as an error.
bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base) const {
  auto url = parse_with_base(input, base);
  return url && all_match(*compiled_, values_of(*url));
}

bool UrlPattern::test(const UrlPatternInit& input) const {
  auto values = values_of(input);
  return values && all_match(*compiled_, *values);
}

bool UrlPattern::test(const Url& url) const { return all_match(*compiled_, values_of(url)); }

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view input, std::optional<std::string_view> base) const {
  auto url = parse_with_base(input, base);
  if (!url) return std::nullopt;
  // inputs records the string and then, if given, the base.
  std::vector<UrlPatternInput> inputs{std::string(input)};
  if (base) inputs.emplace_back(std::string(*base));
  return exec_all(*compiled_, values_of(*url), std::move(inputs));
}

std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const {
  auto values = values_of(input);
  if (!values) return std::nullopt;
  // The init is recorded as given, before sanitising.
  return exec_all(*compiled_, *values, {input});
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
  // The URL is recorded as its serialised href.
  return exec_all(*compiled_, values_of(url), {url.href()});
}

// Only mixing parts with a separate base is an error. Input that fails to parse or does not match
// gives nullopt.
Result<std::optional<UrlPatternResult>> UrlPattern::match(const UrlPatternInput& input,
                                                          std::optional<std::string_view> base) const {
  if (const auto* text = std::get_if<std::string>(&input)) return exec(*text, base);
  if (base) return fail("a URL given as parts takes no separate base URL");
  return exec(std::get<UrlPatternInit>(input));
}

const std::string& UrlPattern::protocol() const { return compiled_->protocol.pattern_string; }
const std::string& UrlPattern::username() const { return compiled_->username.pattern_string; }
const std::string& UrlPattern::password() const { return compiled_->password.pattern_string; }
const std::string& UrlPattern::hostname() const { return compiled_->hostname.pattern_string; }
const std::string& UrlPattern::port() const { return compiled_->port.pattern_string; }
const std::string& UrlPattern::pathname() const { return compiled_->pathname.pattern_string; }
const std::string& UrlPattern::search() const { return compiled_->search.pattern_string; }
const std::string& UrlPattern::hash() const { return compiled_->hash.pattern_string; }

// True when any component holds a custom regexp group such as "(\\d+)".
bool UrlPattern::has_regexp_groups() const {
  const Compiled& c = *compiled_;
  return c.protocol.has_regexp_groups || c.username.has_regexp_groups || c.password.has_regexp_groups ||
         c.hostname.has_regexp_groups || c.port.has_regexp_groups || c.pathname.has_regexp_groups ||
         c.search.has_regexp_groups || c.hash.has_regexp_groups;
}

}  // namespace shell::url
