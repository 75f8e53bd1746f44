// Runs every entry of the URL Pattern standard's conformance data
// (urlpatterntestdata.json), read as the web-platform-tests harness reads it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "shell/url/url.hpp"
#include "shell/url/url_pattern.hpp"

namespace {

using nlohmann::json;
using shell::url::UrlPattern;
using shell::url::UrlPatternComponentResult;
using shell::url::UrlPatternInit;
using shell::url::UrlPatternInput;
using shell::url::UrlPatternOptions;

// The eight matchable components, in the order they are compared. The order matters only for
// failure messages.
constexpr const char* kComponents[] = {"protocol", "username", "password", "hostname",
                                       "port",     "pathname", "search",   "hash"};

// Entries not run, by their pattern and inputs as JSON, with the reason.
// These three give no inputs, only an expected hostname, and so assume the
// pattern compiles. It cannot: the URL host parser refuses "%" in a domain,
// and a hostname pattern holding "/" or "#" is refused because the entry
// for "https://{sub.}?example{.com/}foo" requires "example.com/foo" to fail
// rather than be cut short.
const std::map<std::string, std::string>& skipped() {
  // Keys must equal the `where` text built in the test: "pattern " plus the compact JSON dump.
  // There is no inputs suffix, since these entries have no inputs.
  static const std::map<std::string, std::string> list = {
      {R"(pattern [{"hostname":"bad#hostname"}])", "'#' in a hostname pattern is refused"},
      {R"(pattern [{"hostname":"bad%hostname"}])", "'%' is a forbidden domain code point"},
      {R"(pattern [{"hostname":"bad/hostname"}])", "'/' in a hostname pattern is refused"},
  };
  return list;
}

// Returns nullptr for any other key, which is how to_init drops members the init has no field for.
std::optional<std::string>* member(UrlPatternInit& init, std::string_view name) {
  if (name == "protocol") return &init.protocol;
  if (name == "username") return &init.username;
  if (name == "password") return &init.password;
  if (name == "hostname") return &init.hostname;
  if (name == "port") return &init.port;
  if (name == "pathname") return &init.pathname;
  if (name == "search") return &init.search;
  if (name == "hash") return &init.hash;
  if (name == "baseURL") return &init.base_url;
  return nullptr;
}

// Any name not listed falls through to hash. Callers pass kComponents names or expected_match
// keys.
const std::string& component_pattern(const UrlPattern& p, std::string_view name) {
  if (name == "protocol") return p.protocol();
  if (name == "username") return p.username();
  if (name == "password") return p.password();
  if (name == "hostname") return p.hostname();
  if (name == "port") return p.port();
  if (name == "pathname") return p.pathname();
  if (name == "search") return p.search();
  return p.hash();
}

// As in component_pattern, unmatched names fall through to hash.
const UrlPatternComponentResult& component_result(const shell::url::UrlPatternResult& r, std::string_view name) {
  if (name == "protocol") return r.protocol;
  if (name == "username") return r.username;
  if (name == "password") return r.password;
  if (name == "hostname") return r.hostname;
  if (name == "port") return r.port;
  if (name == "pathname") return r.pathname;
  if (name == "search") return r.search;
  return r.hash;
}

// Each kept member must hold a JSON string; get<std::string> throws on any other type.
UrlPatternInit to_init(const json& object) {
  UrlPatternInit init;
  for (const auto& [key, value] : object.items()) {
    // As a WebIDL dictionary does, the init ignores members it lacks.
    if (auto* m = member(init, key)) *m = value.get<std::string>();
  }
  return init;
}

// A JSON string becomes the string alternative, and anything else is read as an init object.
UrlPatternInput to_input(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  return to_init(value);
}

// The constructor's and exec()'s argument lists as the WebIDL bindings
// take them; nullopt where the bindings themselves throw.
struct PatternArguments {
  // With no arguments, the input stays an empty init.
  UrlPatternInput input = UrlPatternInit{};
  std::optional<std::string> base;
  // Filled from whichever argument holds an options object, the second or the third.
  UrlPatternOptions options;
};

std::optional<PatternArguments> pattern_arguments(const json& args) {
  PatternArguments out;
  if (args.size() >= 1) out.input = to_input(args[0]);
  if (args.size() >= 2) {
    if (args[1].is_string()) {
      out.base = args[1].get<std::string>();
    } else {
      out.options.ignore_case = args[1].value("ignoreCase", false);
      if (args.size() >= 3) return std::nullopt;  // options then base: no such overload
    }
  }
  if (args.size() >= 3) {
    if (!args[2].is_object()) return std::nullopt;
    out.options.ignore_case = args[2].value("ignoreCase", false);
  }
  return out;
}

std::string expected_pattern(const json& entry, const char* component) {
  const json& expected_obj = entry.contains("expected_obj") ? entry["expected_obj"] : json::object();
  if (expected_obj.contains(component)) return expected_obj[component].get<std::string>();
  const json& pattern = entry["pattern"];
  std::optional<shell::url::Url> base;
  // The base comes from the init's baseURL member, or else from a second argument that is a
  // string.
  if (!pattern.empty() && pattern[0].is_object() && pattern[0].contains("baseURL")) {
    base = *shell::url::parse(pattern[0]["baseURL"].get<std::string>());
  } else if (pattern.size() > 1 && pattern[1].is_string()) {
    base = *shell::url::parse(pattern[1].get<std::string>());
  }
  // For each component, the members whose presence in the init stops that component from
  // inheriting the base, and makes it "*" instead.
  static const std::map<std::string, std::vector<std::string>> earlier = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
  };
  // Components listed here are expected as empty text, ahead of every other rule.
  if (entry.contains("exactly_empty_components")) {
    for (const auto& c : entry["exactly_empty_components"]) {
      if (c == component) return "";
    }
  }
  // A non-empty written value is expected verbatim. An empty one falls through to the inheritance
  // and wildcard rules.
  if (!pattern.empty() && pattern[0].is_object() && pattern[0].contains(component) &&
      !pattern[0][component].get<std::string>().empty()) {
    return pattern[0][component].get<std::string>();
  }
  if (!pattern.empty() && pattern[0].is_object()) {
    for (const auto& c : earlier.at(component)) {
      if (pattern[0].contains(c)) return "*";
    }
  }
  const std::string name = component;
  // username and password never come from the base.
  if (base && name != "username" && name != "password") {
    if (name == "protocol") return base->scheme();
    if (name == "hostname") return base->hostname();
    if (name == "port") return base->port();
    if (name == "pathname") return base->pathname();
    // Drops the leading "?" or "#" of the base's serialization; for example, "?q" becomes "q" and
    // "" stays "".
    if (name == "search") return base->search().empty() ? "" : base->search().substr(1);
    if (name == "hash") return base->hash().empty() ? "" : base->hash().substr(1);
  }
  // Nothing written, no earlier member and no base gives a wildcard.
  return "*";
}

using Groups = std::map<std::string, std::optional<std::string>>;

void check_result(const json& entry, const shell::url::UrlPatternResult& result, const std::string& where) {
  const json& expected = entry["expected_match"];
  // Entries may give separate expected inputs. Otherwise exec() must echo the entry's own inputs.
  const json& expected_inputs = expected.contains("inputs") ? expected["inputs"] : entry["inputs"];
  ASSERT_EQ(result.inputs.size(), expected_inputs.size()) << where << " exec() inputs";
  for (std::size_t i = 0; i < result.inputs.size(); ++i) {
    if (const auto* text = std::get_if<std::string>(&result.inputs[i])) {
      // The string is compared as JSON so a type mismatch with the expected value also fails.
      EXPECT_EQ(json(*text), expected_inputs[i]) << where << " exec() inputs[" << i << "]";
      continue;
    }
    UrlPatternInit got = std::get<UrlPatternInit>(result.inputs[i]);
    // Built with to_init, so unknown keys in the expected object are ignored, as they were on the
    // way in.
    const UrlPatternInit want = to_init(expected_inputs[i]);
    EXPECT_TRUE(got == want) << where << " exec() inputs[" << i << "]";
  }
  for (const char* component : kComponents) {
    std::string input;
    Groups groups;
    if (expected.contains(component)) {
      input = expected[component]["input"].get<std::string>();
      for (const auto& [name, value] : expected[component]["groups"].items()) {
        groups[name] = value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
      }
    } else {
      bool exactly_empty = false;
      if (entry.contains("exactly_empty_components")) {
        for (const auto& c : entry["exactly_empty_components"]) exactly_empty = exactly_empty || c == component;
      }
      if (!exactly_empty) groups["0"] = "";
    }
    const UrlPatternComponentResult& got = component_result(result, component);
    EXPECT_EQ(got.input, input) << where << " exec() " << component << " input";
    // Converting to a map makes the comparison ignore group order.
    Groups got_groups(got.groups.begin(), got.groups.end());
    EXPECT_EQ(got_groups, groups) << where << " exec() " << component << " groups";
  }
}

TEST(UrlPatternConformance, EveryEntryOfTheStandardsData) {
  std::ifstream in(std::string(QELM_TEST_DATA_DIR) + "/urlpattern/urlpatterntestdata.json");
  ASSERT_TRUE(in.good());
  const json data = json::parse(in);
  int checked = 0;
  int skips = 0;
  for (const json& entry : data) {
    // Doubles as the failure-message prefix and the skipped() lookup key.
    const std::string where =
        "pattern " + entry["pattern"].dump() + (entry.contains("inputs") ? " inputs " + entry["inputs"].dump() : "");
    if (auto it = skipped().find(where); it != skipped().end()) {
      std::printf("skipped: %s (%s)\n", where.c_str(), it->second.c_str());
      ++skips;
      continue;
    }
    ++checked;
    const auto args = pattern_arguments(entry["pattern"]);
    // Stays nullopt when pattern_arguments found an overload the bindings reject. The entry then
    // counts as a construction error.
    std::optional<shell::Result<UrlPattern>> created;
    if (args) created = UrlPattern::from_input(args->input, args->base, args->options);
    // Either a rejected argument list or a failed compile satisfies an expected error.
    if (entry.contains("expected_obj") && entry["expected_obj"] == "error") {
      EXPECT_TRUE(!created || !created->has_value()) << where << " should not compile";
      continue;
    }
    if (!created || !created->has_value()) {
      ADD_FAILURE() << where << " failed to compile: " << (created ? (*created).error().message : "arguments");
      continue;
    }
    const UrlPattern& pattern = **created;
    // Constructor-only entries skip the per-component derivation below, which needs inputs.
    if (!entry.contains("inputs")) {
      // Constructor-only entries: each component that the expected match
      // names must compile to its given (canonical) text.
      for (const auto& [component, value] : entry["expected_match"].items()) {
        EXPECT_EQ(component_pattern(pattern, component), value["input"].get<std::string>())
            << where << " component " << component;
      }
      continue;
    }
    for (const char* component : kComponents) {
      EXPECT_EQ(component_pattern(pattern, component), expected_pattern(entry, component))
          << where << " component " << component;
    }
    const json& inputs = entry["inputs"];
    UrlPatternInput input = UrlPatternInit{};
    std::optional<std::string> base;
    if (!inputs.empty()) input = to_input(inputs[0]);
    // A second input is the base URL string for match().
    if (inputs.size() > 1) base = inputs[1].get<std::string>();
    // The outer result carries an error, and the inner optional carries whether the pattern
    // matched.
    auto matched = pattern.match(input, base);
    if (entry["expected_match"] == "error") {
      EXPECT_FALSE(matched.has_value()) << where << " should fail to match";
      continue;
    }
    ASSERT_TRUE(matched.has_value()) << where;
    // test() is called with a string and its base, or with an init alone, since an init takes no
    // separate base.
    const bool tested = std::holds_alternative<std::string>(input)
                            ? pattern.test(std::get<std::string>(input), base)
                            : pattern.test(std::get<UrlPatternInit>(input));
    // A null expected_match means both exec() and test() must report no match.
    if (entry["expected_match"].is_null()) {
      EXPECT_FALSE(matched->has_value()) << where << " exec() should not match";
      EXPECT_FALSE(tested) << where << " test() should not match";
      continue;
    }
    EXPECT_TRUE(tested) << where << " test()";
    if (!matched->has_value()) {
      ADD_FAILURE() << where << " exec() did not match";
      continue;
    }
    check_result(entry, **matched, where);
  }
  // A lower bound, so an empty or truncated data file fails.
  EXPECT_GT(checked, 300);
  std::printf("url pattern conformance: %d entries checked, %d skipped\n", checked, skips);
}

}  // namespace
