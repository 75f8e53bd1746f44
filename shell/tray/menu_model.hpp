// A plain description of a tray menu: what the entries are, not how a desktop shows them.
// Pure data; safe on any thread.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace shell {

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
};

struct CheckMenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
};

struct MenuSeparator {};

using MenuEntry = std::variant<MenuItem, CheckMenuItem, MenuSeparator>;

// Entries top to bottom. Ids are handed back to the menu-event handler; they need not be
// unique, but an id shared by two check items makes `TrayIcon::set_checked` touch both.
struct MenuModel {
  std::vector<MenuEntry> entries;

  MenuModel& item(std::string id, std::string text, bool enabled = true) {
    entries.emplace_back(MenuItem{std::move(id), std::move(text), enabled});
    return *this;
  }
  MenuModel& check(std::string id, std::string text, bool checked, bool enabled = true) {
    entries.emplace_back(CheckMenuItem{std::move(id), std::move(text), enabled, checked});
    return *this;
  }
  MenuModel& separator() {
    entries.emplace_back(MenuSeparator{});
    return *this;
  }
};

}  // namespace shell
