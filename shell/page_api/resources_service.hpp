// The "resources" area: `close { rid }` lets go of an object the shell holds for pages
// (an image, a menu or item, a tray, an update with its download). Main thread.
// Closing a tray's id also takes the tray off the desktop; a menu item stays alive while a
// menu or tray still shows it; an update's running download finishes and is then dropped.
#pragma once

#include "shell/page_api/area_service.hpp"

namespace shell::page_api {

class ResourcesService : public AreaService {
 public:
  explicit ResourcesService(std::shared_ptr<PageApi> api);
  std::string_view name() const override { return "resources"; }
};

}  // namespace shell::page_api
