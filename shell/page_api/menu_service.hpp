// The "menu" area: menus that pages build (page_menu.hpp) shown as GTK pop-ups, window
// menu bars and tray menus (main thread). What Linux does for the macOS-only commands:
// platform_support.hpp.
//
// Kind: "Menu" | "Submenu" | "MenuItem" | "Check" | "Icon" | "Predefined"; ItemRef: [rid, kind];
// an item answered is { rid, id, kind }.
// | command                        | arguments                                 | answer          |
// |--------------------------------|-------------------------------------------|-----------------|
// | new                            | { kind, options, handler: Channel }       | { rid, id }     |
// | create_default                 | {}                                        | { rid, id }     |
// | append, prepend                | { rid, kind, items: ItemRef[] }           | null            |
// | insert                         | { rid, kind, items, position }            | null            |
// | remove                         | { rid, kind, item: ItemRef }              | null            |
// | remove_at                      | { rid, kind, position }                   | item or null    |
// | items                          | { rid, kind }                             | item[]          |
// | get                            | { rid, kind, id }                         | item or null    |
// | popup                          | { rid, kind, window?, at?: Position }     | null            |
// | set_as_app_menu                | { rid }                                   | previous or null|
// | set_as_window_menu             | { rid, window? }                          | previous or null|
// | set_as_*_for_nsapp             | { rid }                                   | error (macOS)   |
// | text / set_text                | { rid, kind } / + { text }                | text / null     |
// | is_enabled / set_enabled       | { rid, kind } / + { enabled }             | boolean / null  |
// | set_accelerator                | { rid, kind, accelerator: string | null } | null            |
// | is_checked / set_checked       | { rid, kind } / + { checked }             | boolean / null  |
// | set_icon                       | { rid, kind, icon: Icon | null }          | null            |
// Options of `new` by kind: Menu { id?, items? }; Submenu { id?, text, enabled?, icon?, items? };
// MenuItem { id?, text, enabled?, accelerator? }; Check { ... checked? }; Icon { ... icon? };
// Predefined { item: name | { About: metadata | null }, text? }.
// Each activation of an item sends its id through the channel given to `new`.
#pragma once

#include <optional>

#include "shell/page_api/area_service.hpp"
#include "shell/page_api/page_menu.hpp"

namespace shell::page_api {

// An ItemRef ([rid, kind]) of a Menu or Submenu.
Result<std::shared_ptr<MenuNode>> menu_argument(PageApi& api, const nlohmann::json& ref);

// Main thread: what activating a predefined item does in the window `window_label` (or the
// first window when empty); false for items that do nothing on Linux.
bool run_predefined(const App& app, const MenuNode& item, const std::string& window_label);

class MenuService : public AreaService {
 public:
  explicit MenuService(std::shared_ptr<PageApi> api);
  std::string_view name() const override { return "menu"; }
  Result<void> init(App& app) override;

 private:
  std::optional<App> app_;
  struct MenuBars;
  std::shared_ptr<MenuBars> bars_;
  std::uint64_t next_item_ = 1;  // generated item ids
};

}  // namespace shell::page_api
