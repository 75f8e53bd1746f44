/*
 * Implements the menu tree: name tables for kinds and predefined items, per-kind property guards,
 * container edits checked for size and cycles, and the flattening of a tree into a tray's
 * single-level menu. Every getter and setter first asks whether the node's kind carries that
 * property and answers a no_such error if not, so a wrong command fails instead of silently doing
 * nothing. Container edits validate the whole batch before changing anything. tray_menu_view walks
 * the tree depth first and gives each shown entry its index in `nodes` as id, so a tray activation
 * can be mapped back to its node.
 */
#include "shell/page_api/page_menu.hpp"

#include <array>
#include <utility>

namespace shell::page_api {
namespace {

// Both parse_menu_kind and menu_kind_name scan this one table, so the two stay inverse to each
// other.
constexpr std::array<std::pair<std::string_view, MenuKind>, 6> KINDS{{
    {"Menu", MenuKind::Menu},
    {"Submenu", MenuKind::Submenu},
    {"MenuItem", MenuKind::MenuItem},
    {"Check", MenuKind::Check},
    {"Icon", MenuKind::Icon},
    {"Predefined", MenuKind::Predefined},
}};

struct PredefinedName {
  std::string_view name;
  PredefinedKind kind;
  std::string_view text;
};

// The third column is the label used when a page gives no text; the separator's is empty.
constexpr std::array<PredefinedName, 18> PREDEFINED{{
    {"Separator", PredefinedKind::Separator, ""},
    {"Copy", PredefinedKind::Copy, "Copy"},
    {"Cut", PredefinedKind::Cut, "Cut"},
    {"Paste", PredefinedKind::Paste, "Paste"},
    {"SelectAll", PredefinedKind::SelectAll, "Select All"},
    {"Undo", PredefinedKind::Undo, "Undo"},
    {"Redo", PredefinedKind::Redo, "Redo"},
    {"Minimize", PredefinedKind::Minimize, "Minimize"},
    {"Maximize", PredefinedKind::Maximize, "Maximize"},
    {"Fullscreen", PredefinedKind::Fullscreen, "Toggle Full Screen"},
    {"Hide", PredefinedKind::Hide, "Hide"},
    {"HideOthers", PredefinedKind::HideOthers, "Hide Others"},
    {"ShowAll", PredefinedKind::ShowAll, "Show All"},
    {"CloseWindow", PredefinedKind::CloseWindow, "Close Window"},
    {"Quit", PredefinedKind::Quit, "Quit"},
    {"Services", PredefinedKind::Services, "Services"},
    {"BringAllToFront", PredefinedKind::BringAllToFront, "Bring All to Front"},
    {"About", PredefinedKind::About, "About"},
}};

// Text exists on every kind but a top-level Menu, Predefined included; enabled state excludes Menu
// and Predefined; accelerators belong to the three plain leaf kinds only.
bool has_text(MenuKind kind) { return kind != MenuKind::Menu; }
bool has_enabled(MenuKind kind) { return kind != MenuKind::Menu && kind != MenuKind::Predefined; }
bool has_accelerator(MenuKind kind) {
  return kind == MenuKind::MenuItem || kind == MenuKind::Check || kind == MenuKind::Icon;
}

}  // namespace

std::optional<MenuKind> parse_menu_kind(std::string_view text) {
  for (const auto& [name, kind] : KINDS)
    if (name == text) return kind;
  return std::nullopt;
}

std::string_view menu_kind_name(MenuKind kind) {
  for (const auto& [name, k] : KINDS)
    if (k == kind) return name;
  // Reached only for a MenuKind value missing from KINDS.
  return "?";
}

std::optional<PredefinedKind> parse_predefined_kind(std::string_view text) {
  for (const auto& p : PREDEFINED)
    if (p.name == text) return p.kind;
  return std::nullopt;
}

std::string default_predefined_text(PredefinedKind kind) {
  for (const auto& p : PREDEFINED)
    if (p.kind == kind) return std::string(p.text);
  return "";
}

// Both container kinds are named on their own; every leaf kind reports itself as "menu item".
std::string_view MenuNode::kind_name() const {
  switch (kind_) {
    case MenuKind::Menu: return "menu";
    case MenuKind::Submenu: return "submenu";
    default: return "menu item";
  }
}

// For example, asking a Menu for its text gives "a menu item of kind Menu has no text".
Error MenuNode::no_such(std::string_view property) const {
  return Error("a menu item of kind " + std::string(menu_kind_name(kind_)) + " has no " + std::string(property));
}

Result<std::string> MenuNode::text() const {
  if (!has_text(kind_)) return std::unexpected(no_such("text"));
  return text_;
}

Result<void> MenuNode::set_text(std::string text) {
  if (!has_text(kind_)) return std::unexpected(no_such("text"));
  // A predefined separator keeps its empty text, even though Predefined items otherwise take text.
  if (kind_ == MenuKind::Predefined && predefined_ == PredefinedKind::Separator)
    return std::unexpected(Error("a separator has no text"));
  text_ = std::move(text);
  return {};
}

Result<bool> MenuNode::is_enabled() const {
  if (!has_enabled(kind_)) return std::unexpected(no_such("enabled state"));
  return enabled_;
}

Result<void> MenuNode::set_enabled(bool enabled) {
  if (!has_enabled(kind_)) return std::unexpected(no_such("enabled state"));
  enabled_ = enabled;
  return {};
}

Result<void> MenuNode::set_accelerator(std::optional<std::string> accelerator) {
  if (!has_accelerator(kind_)) return std::unexpected(no_such("accelerator"));
  accelerator_ = std::move(accelerator);
  return {};
}

Result<bool> MenuNode::is_checked() const {
  if (kind_ != MenuKind::Check) return std::unexpected(no_such("checked state"));
  return checked_;
}

Result<void> MenuNode::set_checked(bool checked) {
  if (kind_ != MenuKind::Check) return std::unexpected(no_such("checked state"));
  checked_ = checked;
  return {};
}

Result<void> MenuNode::set_icon(std::optional<RgbaImage> icon) {
  // Only Icon items and submenus carry an icon.
  if (kind_ != MenuKind::Icon && kind_ != MenuKind::Submenu) return std::unexpected(no_such("icon"));
  icon_ = std::move(icon);
  return {};
}

// Compares by identity and recurses depth first; an item shared in several places is visited once
// per place.
bool MenuNode::contains(const MenuNode& other) const {
  if (this == &other) return true;
  for (const auto& item : items_)
    if (item->contains(other)) return true;
  return false;
}

Result<void> MenuNode::check_insertable(const std::vector<std::shared_ptr<MenuNode>>& items) const {
  if (!is_container()) return std::unexpected(no_such("items"));
  // The incoming count is added without looking for duplicates: 998 items plus 3 more fails even
  // if the 3 are already present.
  if (items_.size() + items.size() > MAX_ITEMS)
    return fail("a menu holds at most " + std::to_string(MAX_ITEMS) + " items");
  for (const auto& item : items) {
    if (!item) return fail("cannot add an empty menu item");
    if (item->kind() == MenuKind::Menu) return fail("a menu cannot be an item of another menu; use a submenu");
    // Rejects any item that already reaches this node, so no cycle forms: with A holding B,
    // inserting A into B fails, and so does inserting a node into itself.
    if (item->contains(*this)) return fail("a submenu cannot contain itself");
  }
  return {};
}

Result<void> MenuNode::append(const std::vector<std::shared_ptr<MenuNode>>& items) {
  return insert(items, items_.size());
}

Result<void> MenuNode::prepend(const std::vector<std::shared_ptr<MenuNode>>& items) { return insert(items, 0); }

Result<void> MenuNode::insert(const std::vector<std::shared_ptr<MenuNode>>& items, std::size_t position) {
  if (auto ok = check_insertable(items); !ok) return ok;
  // Position equal to the size is allowed and appends; the batch checks run before this one.
  if (position > items_.size())
    return fail("position " + std::to_string(position) + " is past the end of the menu (" +
                std::to_string(items_.size()) + " items)");
  // The whole batch goes in at once, keeping its order; nothing is inserted when any check failed.
  items_.insert(items_.begin() + std::ptrdiff_t(position), items.begin(), items.end());
  return {};
}

Result<void> MenuNode::remove(const MenuNode& item) {
  if (!is_container()) return std::unexpected(no_such("items"));
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    // Matches by address, not by id, and stops at the first occurrence.
    if (it->get() == &item) {
      items_.erase(it);
      return {};
    }
  }
  return fail("the item is not in this menu");
}

Result<std::shared_ptr<MenuNode>> MenuNode::remove_at(std::size_t position) {
  if (!is_container()) return std::unexpected(no_such("items"));
  // A position past the end is not an error here, unlike insert: it answers a null item.
  if (position >= items_.size()) return std::shared_ptr<MenuNode>{};
  auto removed = std::move(items_[position]);
  items_.erase(items_.begin() + std::ptrdiff_t(position));
  return removed;
}

Result<std::shared_ptr<MenuNode>> MenuNode::get(std::string_view id) const {
  if (!is_container()) return std::unexpected(no_such("items"));
  // Only direct items are searched, and the first with a matching id wins.
  for (const auto& item : items_)
    if (item->id() == id) return item;
  return std::shared_ptr<MenuNode>{};
}

namespace {

// `enabled` carries the ancestors' state down, so a disabled submenu disables everything below it.
void add_tray_entries(const MenuNode& container, bool enabled, TrayMenuView& view) {
  auto& entries = view.model.entries;
  for (const auto& item : container.items()) {
    // The id is the index this item will take in `nodes`; separators and dropped items push no
    // node, so they use no index and the ids stay positions.
    const std::string entry_id = std::to_string(view.nodes.size());
    // Kinds without an enabled state, such as Predefined, fail here and take the ancestors' state.
    const bool item_enabled = enabled && item->is_enabled().value_or(true);
    switch (item->kind()) {
      case MenuKind::Menu: break;  // never nested
      case MenuKind::Submenu: {
        // A separator goes before a heading unless the list is empty or already ends in one.
        if (!entries.empty() && !std::holds_alternative<MenuSeparator>(entries.back()))
          entries.emplace_back(MenuSeparator{});
        view.nodes.push_back(item);
        // The heading is always disabled, yet its node is still pushed so the next entry ids stay
        // aligned.
        entries.emplace_back(shell::MenuItem{entry_id, item->text().value_or(""), false});
        add_tray_entries(*item, item_enabled, view);
        entries.emplace_back(MenuSeparator{});
        break;
      }
      case MenuKind::MenuItem:
      case MenuKind::Icon:
        view.nodes.push_back(item);
        entries.emplace_back(shell::MenuItem{entry_id, item->text().value_or(""), item_enabled});
        break;
      case MenuKind::Check:
        view.nodes.push_back(item);
        entries.emplace_back(CheckMenuItem{entry_id, item->text().value_or(""), item_enabled,
                                           item->is_checked().value_or(false)});
        break;
      case MenuKind::Predefined:
        if (item->predefined() == PredefinedKind::Separator) {
          // Consecutive separators collapse into one.
          if (!entries.empty() && !std::holds_alternative<MenuSeparator>(entries.back()))
            entries.emplace_back(MenuSeparator{});
        } else if (item->predefined() == PredefinedKind::Quit || item->predefined() == PredefinedKind::About) {
          view.nodes.push_back(item);
          // Quit and About have no enabled state of their own, so they follow the container's.
          entries.emplace_back(shell::MenuItem{entry_id, item->text().value_or(""), enabled});
        }
        break;
    }
  }
}

}  // namespace

TrayMenuView tray_menu_view(const MenuNode& menu) {
  TrayMenuView view;
  // A leaf gives an empty view. A top-level Menu has no enabled state and counts as enabled; a
  // submenu passed directly uses its own state.
  if (menu.is_container()) add_tray_entries(menu, menu.is_enabled().value_or(true), view);
  auto& entries = view.model.entries;
  while (!entries.empty() && std::holds_alternative<MenuSeparator>(entries.back())) entries.pop_back();
  return view;
}

}  // namespace shell::page_api
