/*
 * Exercises MenuNode, the tree behind page menus. It covers container edits on Menu and Submenu
 * nodes, the rules that keep menus out of menus and submenus out of themselves, and per-kind
 * accessors that return an error for properties a kind lacks. It also checks that kind names
 * round-trip, and that tray_menu_view flattens a menu into a tray model. The helpers build nodes
 * the way the tests expect: construct with kind and id, call init_predefined for predefined items,
 * then init_text.
 */
#include "shell/page_api/page_menu.hpp"

#include <gtest/gtest.h>

namespace shell::page_api {
namespace {

using NodePtr = std::shared_ptr<MenuNode>;

// The empty default text suits kinds such as Menu whose text accessor refuses text.
NodePtr node(MenuKind kind, std::string id, std::string text = "") {
  auto n = std::make_shared<MenuNode>(kind, std::move(id));
  n->init_text(std::move(text));
  return n;
}

// Every predefined node gets the id "p", so tests tell them apart by pointer, not by id.
NodePtr predefined(PredefinedKind kind) {
  auto n = std::make_shared<MenuNode>(MenuKind::Predefined, "p");
  n->init_predefined(kind, std::nullopt);
  n->init_text(default_predefined_text(kind));
  return n;
}

// The ids of a menu's direct items in order, so order checks can compare whole lists.
std::vector<std::string> ids(const MenuNode& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu.items()) out.push_back(item->id());
  return out;
}

TEST(PageMenu, ContainerOperationsKeepOrder) {
  auto menu = node(MenuKind::Menu, "root");
  auto a = node(MenuKind::MenuItem, "a"), b = node(MenuKind::MenuItem, "b"), c = node(MenuKind::Check, "c");
  ASSERT_TRUE(menu->append({a, b}));
  ASSERT_TRUE(menu->prepend({c}));
  // After append and prepend the menu is c, a, b. Inserting b at 1 places it before a, giving c,
  // b, a, b.
  ASSERT_TRUE(menu->insert({b}, 1));  // an item may show twice
  EXPECT_EQ(ids(*menu), (std::vector<std::string>{"c", "b", "a", "b"}));
  // With 4 items, position 5 is refused and the error names both numbers.
  EXPECT_EQ(menu->insert({a}, 5).error().message, "position 5 is past the end of the menu (4 items)");

  ASSERT_TRUE(menu->remove(*b));  // the first occurrence
  EXPECT_EQ(ids(*menu), (std::vector<std::string>{"c", "a", "b"}));
  // remove_at hands back the removed node. An index past the end yields a null node as a value,
  // not an error; get behaves the same way for an unknown id.
  EXPECT_EQ(menu->remove_at(1).value(), a);
  EXPECT_EQ(menu->remove_at(7).value(), nullptr);
  EXPECT_EQ(menu->get("b").value(), b);
  EXPECT_EQ(menu->get("zzz").value(), nullptr);
  auto other = node(MenuKind::MenuItem, "other");
  EXPECT_EQ(menu->remove(*other).error().message, "the item is not in this menu");
}

TEST(PageMenu, NoMenuWithinMenusAndNoCycles) {
  auto menu = node(MenuKind::Menu, "root");
  auto other = node(MenuKind::Menu, "other");
  EXPECT_EQ(menu->append({other}).error().message, "a menu cannot be an item of another menu; use a submenu");
  auto outer = node(MenuKind::Submenu, "outer"), inner = node(MenuKind::Submenu, "inner");
  ASSERT_TRUE(outer->append({inner}));
  // inner already sits in outer, so adding outer to inner would form a cycle. It gets the same
  // message as adding outer to itself.
  EXPECT_EQ(inner->append({outer}).error().message, "a submenu cannot contain itself");
  EXPECT_EQ(outer->append({outer}).error().message, "a submenu cannot contain itself");
  EXPECT_TRUE(inner->items().empty());
  // A refused batch adds nothing, not even its good items.
  auto fine = node(MenuKind::MenuItem, "fine");
  // The batch is checked as a whole before anything is added, so the valid item fine is not kept
  // either.
  EXPECT_FALSE(inner->append({fine, outer}));
  EXPECT_TRUE(inner->items().empty());
}

TEST(PageMenu, EachKindHasItsOwnProperties) {
  auto item = node(MenuKind::MenuItem, "i", "Item");
  auto check = node(MenuKind::Check, "c", "Check");
  auto menu = node(MenuKind::Menu, "m");
  auto separator = predefined(PredefinedKind::Separator);

  EXPECT_EQ(menu->text().error().message, "a menu item of kind Menu has no text");
  EXPECT_EQ(item->is_checked().error().message, "a menu item of kind MenuItem has no checked state");
  EXPECT_EQ(item->set_icon(std::nullopt).error().message, "a menu item of kind MenuItem has no icon");
  EXPECT_EQ(item->append({check}).error().message, "a menu item of kind MenuItem has no items");
  // A separator refuses text with its own message. Enabled state is refused for the whole
  // Predefined kind with the generic message.
  EXPECT_EQ(separator->set_text("x").error().message, "a separator has no text");
  EXPECT_EQ(separator->set_enabled(false).error().message, "a menu item of kind Predefined has no enabled state");
  EXPECT_EQ(node(MenuKind::Submenu, "s")->set_accelerator("Ctrl+S").error().message,
            "a menu item of kind Submenu has no accelerator");

  ASSERT_TRUE(check->set_checked(true));
  EXPECT_TRUE(check->is_checked().value());
  ASSERT_TRUE(item->set_text("Renamed"));
  EXPECT_EQ(item->text().value(), "Renamed");
  ASSERT_TRUE(item->set_enabled(false));
  EXPECT_FALSE(item->is_enabled().value());
  // The label comes from default_predefined_text, set by the predefined helper.
  EXPECT_EQ(predefined(PredefinedKind::SelectAll)->text().value(), "Select All");
}

TEST(PageMenu, KindNames) {
  // Each kind's name parses back to that kind. Parsing is case-sensitive, as the lowercase "menu"
  // fails below.
  for (auto kind : {MenuKind::Menu, MenuKind::Submenu, MenuKind::MenuItem, MenuKind::Check, MenuKind::Icon,
                    MenuKind::Predefined})
    EXPECT_EQ(parse_menu_kind(menu_kind_name(kind)), kind);
  EXPECT_FALSE(parse_menu_kind("menu"));
  EXPECT_EQ(parse_predefined_kind("CloseWindow"), PredefinedKind::CloseWindow);
  EXPECT_FALSE(parse_predefined_kind("Explode"));
}

// From 8 items the view makes 6 entries. It drops the leading and trailing separators and the Copy
// item, puts a separator before the submenu heading, lists the submenu's items after it, and
// merges three separators in a row into one. Each entry id is a decimal index into view.nodes that
// leads back to the source node.
TEST(PageMenu, TrayViewFlattensSubmenus) {
  auto menu = node(MenuKind::Menu, "root");
  auto open = node(MenuKind::MenuItem, "open", "Open");
  auto sub = node(MenuKind::Submenu, "sub", "More");
  auto deep = node(MenuKind::Check, "deep", "Deep");
  ASSERT_TRUE(deep->set_checked(true));
  ASSERT_TRUE(sub->append({deep}));
  ASSERT_TRUE(sub->set_enabled(false));
  auto copy = predefined(PredefinedKind::Copy);  // means nothing in a tray
  auto quit = predefined(PredefinedKind::Quit);
  ASSERT_TRUE(menu->append({predefined(PredefinedKind::Separator), open, sub, copy, predefined(PredefinedKind::Separator),
                            predefined(PredefinedKind::Separator), quit, predefined(PredefinedKind::Separator)}));

  TrayMenuView view = tray_menu_view(*menu);
  const auto& e = view.model.entries;
  ASSERT_EQ(e.size(), 6u);
  const auto& first = std::get<shell::MenuItem>(e[0]);
  EXPECT_EQ(first.text, "Open");
  EXPECT_EQ(view.nodes.at(std::stoul(first.id)), open);
  EXPECT_TRUE(std::holds_alternative<MenuSeparator>(e[1]));
  const auto& heading = std::get<shell::MenuItem>(e[2]);
  EXPECT_EQ(heading.text, "More");
  // A submenu appears as a plain item with its own text and enabled state, and that disabled state
  // also carries over to its children.
  EXPECT_FALSE(heading.enabled);
  const auto& inside = std::get<CheckMenuItem>(e[3]);
  EXPECT_EQ(inside.text, "Deep");
  EXPECT_TRUE(inside.checked);
  EXPECT_FALSE(inside.enabled);  // its submenu is disabled
  EXPECT_EQ(view.nodes.at(std::stoul(inside.id)), deep);
  EXPECT_TRUE(std::holds_alternative<MenuSeparator>(e[4]));  // one, not three
  EXPECT_EQ(std::get<shell::MenuItem>(e[5]).text, "Quit");
  EXPECT_EQ(view.nodes.at(std::stoul(std::get<shell::MenuItem>(e[5]).id)), quit);
}

}  // namespace
}  // namespace shell::page_api
