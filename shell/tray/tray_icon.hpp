// A tray icon with its menu, shown through the desktop's StatusNotifierItem host by the
// application-indicator library (loaded at run time).
//
// Threads: create, use and destroy a TrayIcon on the main thread only, after GTK is
// initialised. Both handlers are called on the main thread from the main loop, never from
// inside a TrayIcon call, so a handler may change or destroy the tray.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/base/error.hpp"
#include "shell/base/rgba_image.hpp"
#include "shell/tray/menu_model.hpp"

namespace shell {

class TrayIcon;

enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  MouseButton button = MouseButton::Left;
  MouseButtonState button_state = MouseButtonState::Up;
};

// Gets the id of the chosen menu entry.
using MenuEventHandler = std::function<void(const std::string& id)>;
// Clicks on the icon itself. Indicator hosts keep those to themselves (a click opens the
// menu), so on Linux this is never called; it is kept for the tray's shape.
using TrayIconEventHandler = std::function<void(TrayIcon& tray, const TrayIconEvent& event)>;

struct TrayIconOptions {
  std::string id;  // also names the indicator on the bus
  RgbaImage icon;
  std::string tooltip;
  std::string title;  // shown as the indicator's title and label
  MenuModel menu;
  bool show_menu_on_left_click = true;
  MenuEventHandler on_menu_event;
  TrayIconEventHandler on_icon_event;
};

class TrayIcon {
 public:
  // Fails when the indicator library cannot be loaded, GTK has no display, the picture
  // cannot be written, or the indicator cannot be made.
  static Result<std::unique_ptr<TrayIcon>> create(TrayIconOptions options);

  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;
  ~TrayIcon();  // takes the item off the desktop and removes its picture files

  const std::string& id() const;

  // On failure the tray keeps its previous picture.
  Result<void> set_icon(const RgbaImage& icon);
  // Kept and used as the picture's accessible description; indicator hosts show no tooltip.
  void set_tooltip(std::string tooltip);
  const std::string& tooltip() const;
  void set_title(std::string title);
  const std::string& title() const;
  // On failure the tray keeps its previous menu.
  Result<void> set_menu(const MenuModel& menu);
  // Sets a check entry of the current menu without reporting an activation; false when the
  // menu has no check entry with that id.
  bool set_checked(std::string_view id, bool checked);
  void set_visible(bool visible);
  bool visible() const;
  // Kept for the tray's shape; indicator hosts always open the menu on a click.
  void set_show_menu_on_left_click(bool show);
  bool show_menu_on_left_click() const;

  // Removes the picture folder now, for a process that ends without destroying its trays;
  // the item keeps the picture it shows, and later set_icon calls fail.
  void remove_picture_files();

  // The folder holding the current picture file (for diagnostics and tests).
  std::string icon_folder() const;
  // The current picture's file.
  std::string icon_file() const;

  struct State;

 private:
  explicit TrayIcon(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace shell
