/*
 * Gives every area a table-driven dispatcher and a helper for commands whose answer is worked out
 * on the async runtime. It also holds the factory that builds all the areas around one shared
 * PageApi.
 */
#include "shell/page_api/area_service.hpp"

#include "shell/app/async_runtime.hpp"
#include "shell/page_api/app_service.hpp"
#include "shell/page_api/event_service.hpp"
#include "shell/page_api/image_service.hpp"
#include "shell/page_api/menu_service.hpp"
#include "shell/page_api/path_service.hpp"
#include "shell/page_api/resources_service.hpp"
#include "shell/page_api/tray_service.hpp"
#include "shell/page_api/webview_service.hpp"
#include "shell/page_api/window_service.hpp"

namespace shell::page_api {

bool AreaService::handle_page_command(std::string_view command, Invoke& invoke) {
  auto it = commands_.find(command);
  // False leaves the command unanswered for the caller to handle; true means the page has been
  // resolved or rejected.
  if (it == commands_.end()) return false;
  auto answer = it->second(invoke);
  if (answer) invoke.resolve(std::move(*answer));
  else invoke.reject(answer.error().message);
  return true;
}

void run_off_main(const Invoke& invoke, std::function<Result<nlohmann::json>()> work,
                  std::function<void()> after) {
  // The resolve and reject callbacks are captured by value, so the answer can be given after this
  // call returns.
  auto spawned = AsyncRuntime::global().spawn([app = invoke.app, resolve = invoke.resolve, reject = invoke.reject,
                                               work = std::move(work), after] {
    auto answer = work();
    // The outcome hops back to the main thread, where `after` runs before the page is answered.
    app.run_on_main_thread([resolve, reject, answer = std::move(answer), after] {
      if (after) after();
      if (answer) resolve(*answer);
      else reject(answer.error().message);
    });
  });
  // When spawning fails, the work never runs; `after` and the rejection both happen here, on the
  // caller's thread.
  if (!spawned) {
    if (after) after();
    invoke.reject(spawned.error().message);
  }
}

std::vector<std::unique_ptr<Service>> make_page_api_services() {
  auto api = std::make_shared<PageApi>();
  std::vector<std::unique_ptr<Service>> services;
  services.push_back(std::make_unique<ResourcesService>(api));
  services.push_back(std::make_unique<AppService>(api));
  services.push_back(std::make_unique<EventService>(api));
  services.push_back(std::make_unique<ImageService>(api));
  services.push_back(std::make_unique<MenuService>(api));
  services.push_back(std::make_unique<PathService>(api));
  services.push_back(std::make_unique<TrayService>(api));
  services.push_back(std::make_unique<WebviewService>(api));
  services.push_back(std::make_unique<WindowService>(api));
  return services;
}

}  // namespace shell::page_api
