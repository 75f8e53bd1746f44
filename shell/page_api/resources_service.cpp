/*
 * Serves the "resources" area's one command, close. It removes the id from the shared table and
 * then calls the object's closed(), outside the table's lock. page_api_of reaches the shared
 * PageApi through this service, or yields null when the app has no such service.
 */
#include "shell/page_api/resources_service.hpp"

namespace shell::page_api {

ResourcesService::ResourcesService(std::shared_ptr<PageApi> api) : AreaService(std::move(api)) {
  commands_ = {
      {"close",
       [this](Invoke& i) -> Result<nlohmann::json> {
         auto rid = args_of(i).rid();
         if (!rid) return std::unexpected(rid.error());
         auto closed = api_->resources.close(*rid);
         if (!closed) return std::unexpected(closed.error());
         (*closed)->closed();
         return nullptr;
       }},
  };
}

std::shared_ptr<PageApi> page_api_of(const App& app) {
  auto* service = app.service<ResourcesService>();
  return service ? service->api() : nullptr;
}

}  // namespace shell::page_api
