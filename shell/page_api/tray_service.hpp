// The "tray" area: tray icons that pages make, each a real indicator next to the
// program's own (main thread). Pages reach only the trays that pages made: the program's
// tray is neither found nor removed through these commands.
//
// | command                     | arguments                                  | answer      |
// |-----------------------------|--------------------------------------------|-------------|
// | new                         | { options: TrayOptions, handler: Channel } | { rid, id } |
// | get_by_id                   | { id }                                     | rid or null |
// | remove_by_id                | { id }                                     | null        |
// | set_icon                    | { rid, icon: Icon | null }                 | null        |
// | set_menu                    | { rid, menu: ItemRef | null }              | null        |
// | set_tooltip, set_title      | { rid, tooltip / title: string | null }    | null        |
// | set_visible                 | { rid, visible }                           | null        |
// | set_temp_dir_path           | { rid, path: string | null }               | null        |
// | set_icon_as_template        | { rid, asTemplate }                        | null        |
// | set_icon_with_as_template   | { rid, icon, asTemplate }                  | null        |
// | set_show_menu_on_left_click | { rid, onLeft }                            | null        |
// TrayOptions: { id?, icon?, menu?, tooltip?, title?, tempDirPath?, iconAsTemplate?,
// showMenuOnLeftClick? }. Without an icon (or with null) the tray shows the default window
// icon. Ids: letters, digits, "-" and "_", at most 64. The menu's items send their ids
// through their own channels; what Linux leaves out: platform_support.hpp.
#pragma once

#include "shell/page_api/area_service.hpp"

namespace shell::page_api {

class TrayService : public AreaService {
 public:
  explicit TrayService(std::shared_ptr<PageApi> api);
  std::string_view name() const override { return "tray"; }

  // At most this many page trays at once.
  static constexpr std::size_t MAX_TRAYS = 8;

 private:
  struct PageTrays;
  std::shared_ptr<PageTrays> trays_;
};

}  // namespace shell::page_api
