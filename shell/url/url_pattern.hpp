// URL patterns of the WHATWG URL Pattern standard: constructor strings and
// init dictionaries, compiled to PCRE2 expressions per component.
//
// A UrlPattern is immutable once created; copies share the compiled
// expressions. test() and exec() compile nothing and may run on any thread
// at the same time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "shell/base/error.hpp"
#include "shell/url/url.hpp"

namespace shell::url {

// The URLPatternInit dictionary; an absent member is nullopt.
struct UrlPatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
  std::optional<std::string> base_url;

  friend bool operator==(const UrlPatternInit&, const UrlPatternInit&) = default;
};

struct UrlPatternOptions {
  bool ignore_case = false;
};

// What the standard's constructor and exec() take: a URL string or an init.
using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

struct UrlPatternComponentResult {
  std::string input;
  // Group name to the captured text; nullopt for a group that took no part.
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

struct UrlPatternResult {
  std::vector<UrlPatternInput> inputs;
  UrlPatternComponentResult protocol;
  UrlPatternComponentResult username;
  UrlPatternComponentResult password;
  UrlPatternComponentResult hostname;
  UrlPatternComponentResult port;
  UrlPatternComponentResult pathname;
  UrlPatternComponentResult search;
  UrlPatternComponentResult hash;
};

// The standard's "parse a constructor string": splits a pattern such as
// "https://*.example.com/app/*" into its raw component patterns, compiling
// nothing but the protocol (to learn whether it is special). Without a base
// URL the text must name a protocol, as the constructor requires; with
// one, `base_url` is set in the result.
Result<UrlPatternInit> parse_constructor_string(std::string_view input,
                                                std::optional<std::string_view> base_url = {});

class UrlPattern {
 public:
  static Result<UrlPattern> create(std::string_view input, std::optional<std::string_view> base_url = {},
                                   UrlPatternOptions options = {});
  static Result<UrlPattern> create(const UrlPatternInit& init, UrlPatternOptions options = {});
  // The constructor's own argument shapes: a base URL only with a string.
  static Result<UrlPattern> from_input(const UrlPatternInput& input, std::optional<std::string_view> base_url,
                                       UrlPatternOptions options = {});

  // A string that does not parse as a URL (against `base`, if given)
  // matches nothing.
  bool test(std::string_view input, std::optional<std::string_view> base = {}) const;
  bool test(const UrlPatternInit& input) const;
  bool test(const Url& url) const;

  std::optional<UrlPatternResult> exec(std::string_view input, std::optional<std::string_view> base = {}) const;
  std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const;
  std::optional<UrlPatternResult> exec(const Url& url) const;
  // The standard's match with its argument shapes: fails for an init given
  // together with a base URL.
  Result<std::optional<UrlPatternResult>> match(const UrlPatternInput& input,
                                                std::optional<std::string_view> base = {}) const;

  // The component patterns, normalised.
  const std::string& protocol() const;
  const std::string& username() const;
  const std::string& password() const;
  const std::string& hostname() const;
  const std::string& port() const;
  const std::string& pathname() const;
  const std::string& search() const;
  const std::string& hash() const;
  bool has_regexp_groups() const;

  struct Compiled;

 private:
  UrlPattern() = default;
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace shell::url
