// The "webview" area: what pages may ask about the shell's web views (main thread).
//
// | command                  | arguments  | answer                              |
// |--------------------------|------------|-------------------------------------|
// | get_all_webviews         | {}         | [{ windowLabel, label }]            |
// | webview_position         | { label? } | { x, y } in the window, physical    |
// | webview_size             | { label? } | { width, height } physical          |
// | internal_toggle_devtools | { label? } | null (debug builds only)            |
// Without a label a command is about the calling web view.
#pragma once

#include "shell/page_api/area_service.hpp"

namespace shell::page_api {

class WebviewService : public AreaService {
 public:
  explicit WebviewService(std::shared_ptr<PageApi> api);
  std::string_view name() const override { return "webview"; }
};

}  // namespace shell::page_api
