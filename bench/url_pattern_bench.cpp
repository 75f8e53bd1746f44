// One page-access judgement's pattern test: the page URL against the
// origin pattern built from "https://app.qelm.example".
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "shell/url/url.hpp"
#include "shell/url/url_pattern.hpp"

namespace {

shell::url::UrlPattern origin_pattern(std::string_view text) {
  auto init = shell::url::parse_constructor_string(text);
  if (!init) std::abort();
  if (!init->search || init->search->empty()) init->search = "*";
  if (!init->hash || init->hash->empty()) init->hash = "*";
  if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname = "*";
  auto pattern = shell::url::UrlPattern::create(*init);
  if (!pattern) std::abort();
  return *pattern;
}

// From the URL text: parsing included.
void BM_OriginPatternTestString(benchmark::State& state) {
  const auto pattern = origin_pattern("https://app.qelm.example");
  for (auto _ : state) {
    benchmark::DoNotOptimize(pattern.test("https://app.qelm.example/games?x=1"));
  }
}
BENCHMARK(BM_OriginPatternTestString);

// From an already parsed URL, as the caller classification hands it over.
void BM_OriginPatternTestParsedUrl(benchmark::State& state) {
  const auto pattern = origin_pattern("https://app.qelm.example");
  const auto url = shell::url::parse("https://app.qelm.example/games?x=1");
  if (!url) std::abort();
  for (auto _ : state) {
    benchmark::DoNotOptimize(pattern.test(*url));
  }
}
BENCHMARK(BM_OriginPatternTestParsedUrl);

// The wildcard-subdomain pattern, whose hostname needs the regular expression.
void BM_WildcardOriginPatternTestString(benchmark::State& state) {
  const auto pattern = origin_pattern("https://*.qelm.example");
  for (auto _ : state) {
    benchmark::DoNotOptimize(pattern.test("https://app.qelm.example/games?x=1"));
  }
}
BENCHMARK(BM_WildcardOriginPatternTestString);

}  // namespace
