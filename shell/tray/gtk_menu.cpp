/*
 * Builds a GtkMenu from a MenuModel and routes clicks back to a MenuDispatch. Each item's activate
 * handler carries a heap EntryBinding that the signal connection frees. A click on a sensitive
 * item posts a low-priority idle PendingActivation, and that idle calls deliver only if the
 * dispatch still exists, since both hold it weakly. Check items are recorded in GtkMenuBuild, so
 * their state can be set or read later without the change counting as a click.
 */
#include "shell/tray/gtk_menu.hpp"

#include <type_traits>

namespace shell {
namespace {

struct EntryBinding {
  std::string id;
  // Weak, so menu items kept alive by GTK do not keep the dispatch alive.
  std::weak_ptr<MenuDispatch> dispatch;
};

struct PendingActivation {
  std::weak_ptr<MenuDispatch> dispatch;
  std::string id;
};

// Destroy notify of the activate connection; it runs when that handler is disconnected, including
// when its item goes away.
void free_entry_binding(gpointer data, GClosure*) { delete static_cast<EntryBinding*>(data); }

void on_menu_item_activate(GtkMenuItem* item, gpointer data) {
  // Any peer on the session bus may send a click, also for an entry shown disabled.
  if (!gtk_widget_is_sensitive(GTK_WIDGET(item))) return;
  auto* binding = static_cast<EntryBinding*>(data);
  // A dispatch already destroyed drops the click here.
  if (auto dispatch = binding->dispatch.lock()) MenuDispatch::post(dispatch, binding->id);
}

gboolean run_pending_activation(gpointer data) {
  auto* pending = static_cast<PendingActivation*>(data);
  // Checked again at delivery, since the dispatch may have been destroyed between the click and
  // this idle.
  if (auto dispatch = pending->dispatch.lock()) dispatch->deliver(pending->id);
  return G_SOURCE_REMOVE;
}

void free_pending_activation(gpointer data) { delete static_cast<PendingActivation*>(data); }

gulong connect_activate(GtkWidget* item, const std::string& id, const std::shared_ptr<MenuDispatch>& dispatch) {
  return g_signal_connect_data(item, "activate", G_CALLBACK(on_menu_item_activate), new EntryBinding{id, dispatch},
                               free_entry_binding, GConnectFlags{});
}

}  // namespace

void MenuDispatch::post(const std::shared_ptr<MenuDispatch>& dispatch, std::string id) {
  // Low priority: the menu library finishes its own idle work for the click first; a menu
  // replaced before that is never published.
  g_idle_add_full(G_PRIORITY_LOW, run_pending_activation, new PendingActivation{dispatch, std::move(id)},
                  free_pending_activation);
}

GtkMenuBuild& GtkMenuBuild::operator=(GtkMenuBuild&& other) noexcept {
  if (this != &other) {
    // The current menu is destroyed before the other's is taken, so the old widget is not left
    // behind.
    destroy();
    menu_ = std::move(other.menu_);
    checks_ = std::move(other.checks_);
  }
  return *this;
}

void GtkMenuBuild::destroy() noexcept {
  // The records are cleared before the widget goes, since they point at its check items.
  checks_.clear();
  // gtk_widget_destroy tears the menu down; reset then drops the reference ref_sink took.
  if (menu_) gtk_widget_destroy(GTK_WIDGET(menu_.get()));
  menu_.reset();
}

bool GtkMenuBuild::set_checked(std::string_view id, bool checked) {
  bool found = false;
  for (const auto& check : checks_) {
    // Every record with the id is set, so duplicate ids all change; the result says whether any
    // matched.
    if (check.id != id) continue;
    found = true;
    // set_active emits "activate" on a change; a state set by the program is no user choice.
    g_signal_handler_block(check.item, check.activate_handler);
    gtk_check_menu_item_set_active(check.item, checked);
    g_signal_handler_unblock(check.item, check.activate_handler);
  }
  return found;
}

std::vector<std::pair<std::string, bool>> GtkMenuBuild::check_states() const {
  std::vector<std::pair<std::string, bool>> states;
  for (const auto& check : checks_) states.emplace_back(check.id, gtk_check_menu_item_get_active(check.item) != FALSE);
  return states;
}

Result<GtkMenuBuild> build_gtk_menu(const MenuModel& model, const std::shared_ptr<MenuDispatch>& dispatch) {
  if (gdk_display_get_default() == nullptr) return fail("cannot build the tray menu: GTK has no display");
  GtkMenuBuild build;
  // ref_sink takes the new menu's floating reference, so the build owns the menu until destroy.
  build.menu_ = GObjectPtr<GtkMenu>::ref_sink(GTK_MENU(gtk_menu_new()));
  if (!build.menu_) return fail("cannot build the tray menu");

  // Entries are appended in model order, one widget each.
  for (const auto& entry : model.entries) {
    GtkWidget* widget = std::visit(
        [&](const auto& e) -> GtkWidget* {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, MenuSeparator>) {
            return gtk_separator_menu_item_new();
          } else if constexpr (std::is_same_v<E, MenuItem>) {
            GtkWidget* item = gtk_menu_item_new_with_label(e.text.c_str());
            // Disabled items still get a handler; on_menu_item_activate ignores clicks while the
            // item is insensitive.
            gtk_widget_set_sensitive(item, e.enabled);
            connect_activate(item, e.id, dispatch);
            return item;
          } else {
            GtkWidget* item = gtk_check_menu_item_new_with_label(e.text.c_str());
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), e.checked);  // before any handler
            gtk_widget_set_sensitive(item, e.enabled);
            const gulong handler = connect_activate(item, e.id, dispatch);
            // The handler id is kept, so set_checked can block exactly this item's connection.
            build.checks_.push_back({e.id, GTK_CHECK_MENU_ITEM(item), handler});
            return item;
          }
        },
        entry);
    if (widget == nullptr) return fail("cannot build the tray menu");
    gtk_widget_show(widget);  // hidden widgets are published as invisible entries
    gtk_menu_shell_append(GTK_MENU_SHELL(build.menu_.get()), widget);
  }
  return build;
}

}  // namespace shell
