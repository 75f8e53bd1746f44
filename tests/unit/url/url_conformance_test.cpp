// Runs every case of the URL standard's conformance data (urltestdata.json).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/url/form_urlencoded.hpp"
#include "shell/url/url.hpp"

namespace {

using nlohmann::json;
using shell::url::Url;

// EXPECT_TRUE rather than ASSERT_TRUE because gtest's ASSERT macros only work in functions
// returning void. A missing file is reported here, and json::parse then receives an empty stream.
json load(const std::string& relative) {
  std::ifstream in(std::string(QELM_TEST_DATA_DIR) + "/" + relative);
  EXPECT_TRUE(in.good()) << relative;
  return json::parse(in);
}

// Entries not run, by input, with the reason. Keep empty unless a case
// cannot hold on this platform.
const std::map<std::string, std::string>& skipped() {
  // Lookups use the entry's input string alone, so one listed input would skip every entry with
  // that input, whatever its base.
  static const std::map<std::string, std::string> list = {};
  return list;
}

// dump() keeps the JSON quoting and escapes, so control characters stay visible and a null base
// shows as null.
std::string describe(const json& entry) {
  return "input " + entry["input"].dump() + " base " + entry["base"].dump();
}

// A null base parses the input on its own. A base that fails to parse passes its error straight
// through, so the entry counts as a parse failure.
shell::Result<Url> parse_entry(const std::string& input, const json& base) {
  if (base.is_null()) return shell::url::parse(input);
  auto base_url = shell::url::parse(base.get<std::string>());
  if (!base_url) return base_url;
  return shell::url::parse(input, &*base_url);
}

TEST(UrlConformance, EveryEntryOfTheStandardsData) {
  const json data = load("url/urltestdata.json");
  int checked = 0;
  int skips = 0;
  for (const json& entry : data) {
    // The data file mixes plain strings, used as section comments, in with the test objects.
    if (!entry.is_object()) continue;  // comments
    const std::string input = entry["input"].get<std::string>();
    if (skipped().contains(input)) {
      ++skips;
      continue;
    }
    ++checked;
    const auto result = parse_entry(input, entry["base"]);
    if (entry.value("failure", false)) {
      // The streamed message is built only when the expectation fails, which is when result holds
      // a URL, so result->href() is only reached with a value present.
      EXPECT_FALSE(result.has_value()) << describe(entry) << " parsed as " << result->href();
      if (entry.contains("relativeTo")) {
        // Marks a relative reference that fails only for want of a base:
        // against a base of the named kind (and of its own scheme, if it
        // names one) it parses.
        const std::string kind = entry["relativeTo"].get<std::string>();
        std::vector<std::string> bases = {input.starts_with("http:") ? "http://example.com/" : "https://example.com/"};
        // An "any-base" entry must also parse against an opaque-path base; other kinds get only
        // the hierarchical one.
        if (kind == "any-base") bases.push_back("sc:opaque");
        for (const auto& base_text : bases) {
          auto base = shell::url::parse(base_text);
          ASSERT_TRUE(base.has_value());
          EXPECT_TRUE(shell::url::parse(input, &*base).has_value()) << describe(entry) << " against " << base_text;
        }
      }
      continue;
    }
    if (!result) {
      ADD_FAILURE() << describe(entry) << " failed to parse";
      continue;
    }
    const Url& url = *result;
    // Ten accessors, each paired with the key of the expected field of the same name in the entry.
    const std::pair<const char*, std::string> components[] = {
        {"href", url.href()},         {"protocol", url.protocol()}, {"username", url.username()},
        {"password", url.password()}, {"host", url.host()},         {"hostname", url.hostname()},
        {"port", url.port()},         {"pathname", url.pathname()}, {"search", url.search()},
        {"hash", url.hash()},
    };
    for (const auto& [name, actual] : components) {
      EXPECT_EQ(actual, entry[name].get<std::string>()) << describe(entry) << " component " << name;
    }
    if (entry.contains("origin")) {
      EXPECT_EQ(url.origin(), entry["origin"].get<std::string>()) << describe(entry) << " origin";
    }
    if (entry.contains("searchParams")) {
      // A URL without a query is tested as an empty query. The expected text is the query after a
      // form-urlencoded parse and re-serialize round trip.
      const std::string query = url.query().value_or("");
      EXPECT_EQ(shell::url::serialize_form_urlencoded(shell::url::parse_form_urlencoded(query)),
                entry["searchParams"].get<std::string>())
          << describe(entry) << " searchParams";
    }
  }
  // A lower bound, so an empty or truncated data file cannot pass with few or no checks.
  EXPECT_GT(checked, 800);
  std::printf("url conformance: %d entries checked, %d skipped\n", checked, skips);
}

}  // namespace
