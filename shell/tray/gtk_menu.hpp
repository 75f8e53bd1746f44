// Builds a GtkMenu from a MenuModel. Main thread only (GTK), with GTK initialised.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/error.hpp"
#include "shell/base/gobject_ptr.hpp"
#include "shell/tray/menu_model.hpp"

namespace shell {

// Where activations go. Shared by every menu of one tray, so a click on an entry of a menu
// that was just replaced still arrives; `close()` drops the handler for good.
class MenuDispatch {
 public:
  using Handler = std::function<void(const std::string& id)>;
  explicit MenuDispatch(Handler handler) : handler_(std::move(handler)) {}

  // Queues the handler call to the main loop: the entry's signal may fire deep inside the
  // indicator's D-Bus handling, and the handler is free to replace or destroy this menu.
  static void post(const std::shared_ptr<MenuDispatch>& dispatch, std::string id);

  void close() { handler_ = nullptr; }
  void deliver(const std::string& id) const {
    if (handler_) handler_(id);
  }

 private:
  Handler handler_;
};

// Owns the menu and destroys it when dropped: a GtkMenu sits in a popup window of its own
// that keeps it alive, so dropping the last reference alone would leak it.
class GtkMenuBuild {
 public:
  GtkMenuBuild() = default;
  GtkMenuBuild(GtkMenuBuild&&) noexcept = default;
  GtkMenuBuild& operator=(GtkMenuBuild&& other) noexcept;
  GtkMenuBuild(const GtkMenuBuild&) = delete;
  GtkMenuBuild& operator=(const GtkMenuBuild&) = delete;
  ~GtkMenuBuild() { destroy(); }

  GtkMenu* menu() const { return menu_.get(); }

  // Sets the check state without reporting an activation; false when no check item has `id`.
  bool set_checked(std::string_view id, bool checked);
  // The check items' current states, in menu order.
  std::vector<std::pair<std::string, bool>> check_states() const;

 private:
  friend Result<GtkMenuBuild> build_gtk_menu(const MenuModel&, const std::shared_ptr<MenuDispatch>&);
  struct CheckBinding {
    std::string id;
    GtkCheckMenuItem* item;  // owned by the menu
    gulong activate_handler;
  };
  void destroy() noexcept;

  GObjectPtr<GtkMenu> menu_;
  std::vector<CheckBinding> checks_;
};

// Every entry is shown, labels are taken literally (no mnemonics), disabled entries are
// insensitive. Activations reach `dispatch` through the main loop.
Result<GtkMenuBuild> build_gtk_menu(const MenuModel& model, const std::shared_ptr<MenuDispatch>& dispatch);

}  // namespace shell
