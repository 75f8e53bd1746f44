// A program of the shell that opens one of its own local pages (the QELM window never
// does), so that tests can see how the bridge treats local callers. The page makes its
// calls and reports their outcomes through the application command "report"; the program
// prints the report and the tray state, then exits.
#include <cstdio>
#include <iostream>

#include "context/app_context.hpp"
#include "shell/assets/asset_provider.hpp"
#include "shell/base/fatal.hpp"
#include "shell/runtime/builder.hpp"
#include "shell/window/webview_window.hpp"
#include "src/lib/tray_setup.hpp"
#include "src/lib/tray_state.hpp"

namespace {

constexpr std::string_view PAGE = R"HTML(<!doctype html><html><body><script>
(async function () {
  var I = window.__DESKTOP_INTERNALS__, results = {};
  async function attempt(name, cmd, args) {
    try { results[name] = { ok: await I.invoke(cmd, args) }; } catch (e) { results[name] = { error: String(e) }; }
  }
  await attempt("set_tray_state", "set_tray_state", { state: "green" });
  await attempt("bad_state", "set_tray_state", { state: 5 });
  await attempt("other_command", "other_command", {});
  await attempt("capitalised", "Plugin:app|version", {});
  await attempt("notify", "plugin:notification|notify", {});
  await attempt("version", "plugin:app|version", {});
  // The page's own file as the asset scheme serves it, with the headers the program adds.
  var page = await fetch("/index.html");
  results.asset = { status: page.status, options: page.headers.get("X-Content-Type-Options") };
  await I.invoke("report", results);
})();
</script></body></html>)HTML";

class TestPage final : public shell::AssetProvider {
 public:
  void setup(const shell::App&) override {}
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
    if (key != "/index.html") return std::nullopt;
    return std::vector<std::uint8_t>(PAGE.begin(), PAGE.end());
  }
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> iter() const override { return {}; }
  std::vector<std::string> csp_hashes(std::string_view) const override { return {}; }
};

}  // namespace

int main() {
  auto context = qelm::build_app_context();
  context.assets = std::make_shared<TestPage>();
  context.config.app_settings.security.headers = {{"X-Content-Type-Options", "nosniff"}};
  shell::Builder builder;
  builder.page_command_handler([](shell::Invoke& invoke) {
    if (invoke.command != "report") return qelm::handle_page_command(invoke);
    nlohmann::json report = std::get<nlohmann::json>(invoke.payload);
    report["tray_state"] = qelm::current_tray_state();
    std::cout << report.dump() << std::endl;
    invoke.resolve(nullptr);
    invoke.app.exit(0);
    return true;
  });
  builder.setup([](shell::App& app) -> shell::Result<void> {
    auto window = shell::WebviewWindowBuilder(app, "main", "app://localhost/").title("local page").build();
    if (!window) return std::unexpected(window.error());
    return {};
  });
  auto app = builder.build(std::move(context));
  if (!app) shell::fatal_exit(app.error().message);
  shell::run_event_loop(*app);
}
