// Menus that pages build: a tree of items, each a resource of its own, that can be shown
// as a pop-up, a window's menu bar or a tray's menu. Pure data and the operations on it;
// the GTK side (menu_service.cpp) only reads the tree. Main thread (it is not locked).
//
// An item may sit in several menus at once; a menu or submenu never contains itself, and
// a top-level menu ("Menu") is never an item of another.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/error.hpp"
#include "shell/base/rgba_image.hpp"
#include "shell/page_api/resource_table.hpp"
#include "shell/tray/menu_model.hpp"

namespace shell::page_api {

enum class MenuKind { Menu, Submenu, MenuItem, Check, Icon, Predefined };

std::optional<MenuKind> parse_menu_kind(std::string_view text);
std::string_view menu_kind_name(MenuKind kind);

enum class PredefinedKind {
  Separator, Copy, Cut, Paste, SelectAll, Undo, Redo, Minimize, Maximize, Fullscreen, Hide, HideOthers,
  ShowAll, CloseWindow, Quit, Services, BringAllToFront, About,
};

std::optional<PredefinedKind> parse_predefined_kind(std::string_view text);
// The text an item of this kind shows when the page gives none ("" for a separator).
std::string default_predefined_text(PredefinedKind kind);

struct AboutMetadata {
  std::optional<std::string> name, version, short_version, comments, copyright, license, website, website_label,
      credits;
  std::vector<std::string> authors;
  std::optional<RgbaImage> icon;
};

class MenuNode : public Resource {
 public:
  MenuNode(MenuKind kind, std::string id) : kind_(kind), id_(std::move(id)) {}
  std::string_view kind_name() const override;

  MenuKind kind() const { return kind_; }
  const std::string& id() const { return id_; }
  bool is_container() const { return kind_ == MenuKind::Menu || kind_ == MenuKind::Submenu; }

  // What each kind carries; the setters check that the kind has the property.
  Result<std::string> text() const;
  Result<void> set_text(std::string text);
  Result<bool> is_enabled() const;
  Result<void> set_enabled(bool enabled);
  Result<void> set_accelerator(std::optional<std::string> accelerator);  // a valid accelerator (see accelerator.hpp)
  Result<bool> is_checked() const;
  Result<void> set_checked(bool checked);
  Result<void> set_icon(std::optional<RgbaImage> icon);

  const std::optional<std::string>& accelerator() const { return accelerator_; }
  const std::optional<RgbaImage>& icon() const { return icon_; }
  PredefinedKind predefined() const { return predefined_; }
  const std::optional<AboutMetadata>& about() const { return about_; }
  const std::vector<std::shared_ptr<MenuNode>>& items() const { return items_; }

  // Container operations. Items already in the menu may be added again (they then show twice).
  Result<void> append(const std::vector<std::shared_ptr<MenuNode>>& items);
  Result<void> prepend(const std::vector<std::shared_ptr<MenuNode>>& items);
  Result<void> insert(const std::vector<std::shared_ptr<MenuNode>>& items, std::size_t position);
  // Removes the first occurrence; an error when the item is not in this menu.
  Result<void> remove(const MenuNode& item);
  // The removed item; none when `position` is past the end.
  Result<std::shared_ptr<MenuNode>> remove_at(std::size_t position);
  // The direct item with this id, if any.
  Result<std::shared_ptr<MenuNode>> get(std::string_view id) const;

  // True when `other` is this node or lies anywhere below it.
  bool contains(const MenuNode& other) const;

  // Called with the item's id when the user activates it (main thread).
  std::function<void(const std::string& id)> on_activate;
  // Its id in the resource table (set by the menu area; 0 before).
  Rid rid = 0;

  // Set while the node is built from a page's options (menu_service).
  void init_text(std::string text) { text_ = std::move(text); }
  void init_enabled(bool enabled) { enabled_ = enabled; }
  void init_checked(bool checked) { checked_ = checked; }
  void init_accelerator(std::optional<std::string> accelerator) { accelerator_ = std::move(accelerator); }
  void init_icon(std::optional<RgbaImage> icon) { icon_ = std::move(icon); }
  void init_predefined(PredefinedKind kind, std::optional<AboutMetadata> about) {
    predefined_ = kind;
    about_ = std::move(about);
  }

  // Largest number of items one menu holds.
  static constexpr std::size_t MAX_ITEMS = 1000;

 private:
  Error no_such(std::string_view property) const;
  Result<void> check_insertable(const std::vector<std::shared_ptr<MenuNode>>& items) const;

  MenuKind kind_;
  std::string id_;
  std::string text_;
  bool enabled_ = true;
  bool checked_ = false;
  std::optional<std::string> accelerator_;
  std::optional<RgbaImage> icon_;
  PredefinedKind predefined_ = PredefinedKind::Separator;
  std::optional<AboutMetadata> about_;
  std::vector<std::shared_ptr<MenuNode>> items_;
};

// A menu as a tray shows it. The tray's menu has no nesting, so a submenu is shown as a
// disabled heading followed by its items (disabled too when the submenu is), between
// separators. Icons are not shown; of the predefined items only Separator, About and Quit
// mean anything in a tray, the rest are left out. Entry ids are positions in `nodes`.
struct TrayMenuView {
  MenuModel model;
  std::vector<std::shared_ptr<MenuNode>> nodes;
};
TrayMenuView tray_menu_view(const MenuNode& menu);

}  // namespace shell::page_api
