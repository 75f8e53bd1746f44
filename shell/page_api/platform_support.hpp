// What the page commands that belong to other platforms do on Linux, in one place.
//
// | command                                 | on Linux                                          |
// |-----------------------------------------|---------------------------------------------------|
// | menu: set_as_app_menu                   | Linux has no application-wide menu bar: the menu  |
// |                                         | becomes the menu bar of every window (as below)   |
// | menu: set_as_window_menu                | a GtkMenuBar above the window's web view          |
// | menu: set_as_windows_menu_for_nsapp     | error ONLY_MACOS                                  |
// | menu: set_as_help_menu_for_nsapp        | error ONLY_MACOS                                  |
// | menu: accelerators                      | shown beside the item; they fire in a window's    |
// |                                         | menu bar, not in pop-ups or tray menus            |
// | menu: predefined HideOthers, ShowAll,   | left out of every menu (macOS only)               |
// |   Services, BringAllToFront             |                                                   |
// | menu: icons of submenus                 | kept, not shown (GTK menus show none there)       |
// | tray: set_icon_as_template,             | accepted; the template flag has no meaning here   |
// |   set_icon_with_as_template (the flag)  |                                                   |
// | tray: set_show_menu_on_left_click       | kept; indicator hosts open the menu on any click  |
// | tray: set_temp_dir_path                 | refused for remote pages; for local ones kept     |
// |                                         | unused: the tray writes its pictures to a private |
// |                                         | folder of its own                                 |
// | tray: click, enter, move, leave events  | never sent: indicator hosts keep them to          |
// |                                         | themselves (the channel stays open and silent)    |
// | tray: submenus, icons in a tray's menu  | see tray_menu_view (page_menu.hpp): flattened     |
// | window: activity_name                   | error ONLY_ANDROID                                |
// | window: scene_identifier                | error ONLY_IOS                                    |
// | window: is_minimizable                  | true: GTK windows can always be minimised         |
// | webview: internal_toggle_devtools       | debug builds only; release builds: DEVTOOLS_OFF   |
// | app: register_listener events           | recorded; Linux raises none of them ("backButton" |
// |                                         | is Android's)                                     |
#pragma once

#include <string_view>

namespace shell::page_api {

inline constexpr std::string_view ONLY_MACOS = "this command is only available on macOS";
inline constexpr std::string_view ONLY_ANDROID = "this command is only available on Android";
inline constexpr std::string_view ONLY_IOS = "this command is only available on iOS";
inline constexpr std::string_view DEVTOOLS_OFF = "the developer tools are only available in debug builds";
// The form a page from the network may not use: it names a file on this machine.
inline constexpr std::string_view LOCAL_PAGES_ONLY = "this command takes file paths only from the shell's own pages";

}  // namespace shell::page_api
