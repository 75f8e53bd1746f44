// One judgement of a granted command from the site's page, on the build's access data.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "context/access/page_access_grant.hpp"
#include "context/access/permission_catalogue.hpp"
#include "qelm/settings.hpp"
#include "shell/acl/judge.hpp"

namespace {

void JudgeGrantedCommandFromSite(benchmark::State& state) {
  // The authority is built once outside the timed loop, so only judge is measured.
  const shell::acl::AccessAuthority authority = qelm::build_page_access_grant(qelm::build_permission_catalogue());
  // A path, query and fragment on the site origin still match the site entry.
  auto page = shell::url::parse(std::string(qelm::settings::SITE_ORIGIN) + "/games?tab=open#top");
  // The benchmark has no assertions, so a parse failure aborts the run.
  if (!page) std::abort();
  const auto caller = shell::acl::CallerOrigin::remote(std::move(*page));
  for (auto _ : state) {
    auto judgement = shell::acl::judge(authority, "plugin:updater|check", "main", "main", caller);
    benchmark::DoNotOptimize(judgement);
    // Aborts if the judgement is not a plugin dispatch, so a refused path is never timed by
    // mistake.
    if (!std::holds_alternative<shell::acl::DispatchToPlugin>(judgement)) std::abort();
  }
}
BENCHMARK(JudgeGrantedCommandFromSite);

}  // namespace

BENCHMARK_MAIN();
