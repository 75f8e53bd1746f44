// One page-access judgement's pattern test: the page URL against the
// origin pattern built from "https://app.qelm.example".
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <string>
#include <variant>

#include "context/access/page_access_grant.hpp"
#include "context/access/permission_catalogue.hpp"
#include "shell/acl/judge.hpp"
#include "qelm/settings.hpp"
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

// The grant as the context builds it at start-up: 192 origin patterns and 288 label globs.
void BM_BuildPageAccessGrant(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(qelm::build_page_access_grant(qelm::build_permission_catalogue()));
  }
}
BENCHMARK(BM_BuildPageAccessGrant)->Unit(benchmark::kMillisecond);

shell::acl::CallerOrigin subdomain_page() {
  auto url = shell::url::parse("https://beta." + std::string(qelm::settings::SERVICE_DOMAIN) + "/games?x=1");
  if (!url) std::abort();
  return shell::acl::CallerOrigin::remote(*url);
}

// Building the grant and judging the first call on it: start-up plus the first match of
// each pattern the call tests.
void BM_BuildAndFirstJudgement(benchmark::State& state) {
  const auto caller = subdomain_page();
  for (auto _ : state) {
    auto authority = qelm::build_page_access_grant(qelm::build_permission_catalogue());
    benchmark::DoNotOptimize(shell::acl::judge(authority, "plugin:updater|check", "main", "main", caller));
  }
}
BENCHMARK(BM_BuildAndFirstJudgement)->Unit(benchmark::kMillisecond)->Iterations(20);

// Later calls of the same command.
void BM_Judgement(benchmark::State& state) {
  const auto caller = subdomain_page();
  const auto authority = qelm::build_page_access_grant(qelm::build_permission_catalogue());
  // Entry 3 alone admits a page on another subdomain: the call must reach the updater.
  auto passed = shell::acl::judge(authority, "plugin:updater|check", "main", "main", caller);
  if (!std::holds_alternative<shell::acl::DispatchToPlugin>(passed)) std::abort();
  for (auto _ : state) {
    benchmark::DoNotOptimize(shell::acl::judge(authority, "plugin:updater|check", "main", "main", caller));
  }
}
BENCHMARK(BM_Judgement);

}  // namespace
