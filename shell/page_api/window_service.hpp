// The "window" area: what pages may ask about the shell's windows (main thread). Every
// command takes { label? } (the calling window when absent); sizes and positions are in
// physical pixels (GTK's logical pixels times the window's scale factor).
//
// | command                               | answer                                         |
// |---------------------------------------|------------------------------------------------|
// | get_all_windows                       | labels                                         |
// | title                                 | text                                           |
// | inner_size, outer_size                | { width, height }: the client area / the frame |
// | inner_position, outer_position        | { x, y } on the screen                         |
// | scale_factor                          | number                                         |
// | is_visible, is_focused, is_minimized, | boolean                                        |
// | is_maximized, is_fullscreen,          |                                                |
// | is_decorated, is_resizable,           |                                                |
// | is_maximizable (= resizable),         |                                                |
// | is_minimizable (true), is_closable,   |                                                |
// | is_enabled, is_always_on_top          |                                                |
// | current_monitor, primary_monitor      | Monitor or null                                |
// | monitor_from_point { x, y }           | Monitor or null (x, y physical)                |
// | available_monitors                    | Monitor[]                                      |
// | cursor_position                       | { x, y } on the screen                         |
// | theme                                 | "light" or "dark"                              |
// | activity_name, scene_identifier       | errors (see platform_support.hpp)              |
// | internal_toggle_maximize              | null; toggles only a resizable window          |
// Monitor: { name, size, position, workArea: { position, size }, scaleFactor }.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "shell/page_api/area_service.hpp"

namespace shell::page_api {

// "dark" when GTK prefers a dark theme or its theme's name says so, else "light".
std::string window_theme(GtkWidget* window);

class WindowService : public AreaService {
 public:
  explicit WindowService(std::shared_ptr<PageApi> api);
  std::string_view name() const override { return "window"; }
};

}  // namespace shell::page_api
