#include "shell/tray/tray_icon.hpp"

#include <gtk/gtk.h>

#include <utility>

#include "shell/tray/gtk_menu.hpp"
#include "shell/tray/icon_folder.hpp"
#include "shell/tray/indicator_library.hpp"
#include "shell/tray/png_codec.hpp"

namespace shell {

struct TrayIcon::State {
  const IndicatorLibrary* lib = nullptr;
  std::string id;
  std::string tooltip;
  std::string title;
  bool visible = true;
  bool show_menu_on_left_click = true;
  TrayIconEventHandler on_icon_event;  // stored only: the indicator reports no icon events
  std::shared_ptr<MenuDispatch> dispatch;
  IconFolder folder;
  std::string icon_name;  // current picture file, without ".png"
  GtkMenuBuild menu;
  GObjectPtr<GDBusConnection> session_bus;  // outlives the indicator, which uses it
  GObjectPtr<GObject> indicator;

  explicit State(IconFolder f) : folder(std::move(f)) {}

  IndicatorHandle* handle() const { return reinterpret_cast<IndicatorHandle*>(indicator.get()); }

  Result<std::string> write_icon(const RgbaImage& icon) {
    auto png = encode_png(icon);
    if (!png) return std::unexpected(png.error());
    return folder.write_png(*png);
  }

  void apply_title() {
    lib->set_title(handle(), title.c_str());
    lib->set_label(handle(), title.c_str(), title.c_str());
  }
};

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(TrayIconOptions options) {
  const auto& lib = indicator_library();
  if (!lib) return std::unexpected(lib.error());
  if (options.id.empty()) return fail("cannot create a tray icon without an id");
  if (gdk_display_get_default() == nullptr) return fail("cannot create the tray icon: GTK has no display");

  auto folder = IconFolder::create(options.id);
  if (!folder) return std::unexpected(folder.error());
  auto state = std::make_unique<State>(std::move(*folder));
  state->lib = &*lib;
  state->id = std::move(options.id);
  state->tooltip = std::move(options.tooltip);
  state->title = std::move(options.title);
  state->show_menu_on_left_click = options.show_menu_on_left_click;
  state->on_icon_event = std::move(options.on_icon_event);
  state->dispatch = std::make_shared<MenuDispatch>(std::move(options.on_menu_event));

  auto name = state->write_icon(options.icon);
  if (!name) return fail("cannot create the tray icon: " + name.error().message);
  state->icon_name = std::move(*name);

  auto menu = build_gtk_menu(options.menu, state->dispatch);
  if (!menu) return std::unexpected(menu.error());
  state->menu = std::move(*menu);

  // The indicator asks for the session bus and watches for the host's watcher at once; when the
  // watcher is seen before the bus arrives, it never registers (no tray icon, seen on a busy
  // machine). With the bus already made, the bus comes first. Without a bus there is no host to
  // register with anyway, so that is no failure here.
  state->session_bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));

  // The picture is looked up by name in the theme path: the private folder.
  auto* made = lib->new_with_path(state->id.c_str(), state->icon_name.c_str(),
                                  static_cast<int>(IndicatorCategory::ApplicationStatus),
                                  state->folder.path().c_str());
  if (made == nullptr) return fail("cannot create the tray icon: the indicator library made none");
  state->indicator.reset(reinterpret_cast<GObject*>(made));

  lib->set_icon_full(state->handle(), state->icon_name.c_str(), state->tooltip.c_str());
  state->apply_title();
  lib->set_menu(state->handle(), state->menu.menu());
  lib->set_status(state->handle(), static_cast<int>(IndicatorStatus::Active));
  return std::unique_ptr<TrayIcon>(new TrayIcon(std::move(state)));
}

TrayIcon::TrayIcon(std::unique_ptr<State> state) : state_(std::move(state)) {}

TrayIcon::~TrayIcon() {
  state_->dispatch->close();  // activations still queued are dropped
  if (state_->indicator) {
    state_->lib->set_status(state_->handle(), static_cast<int>(IndicatorStatus::Passive));
    state_->indicator.reset();  // unregisters the item; the menu is destroyed after
  }
}

const std::string& TrayIcon::id() const { return state_->id; }

Result<void> TrayIcon::set_icon(const RgbaImage& icon) {
  auto name = state_->write_icon(icon);
  if (!name) return std::unexpected(name.error());
  state_->icon_name = std::move(*name);
  state_->lib->set_icon_full(state_->handle(), state_->icon_name.c_str(), state_->tooltip.c_str());
  state_->folder.remove_all_but(state_->icon_name);
  return {};
}

void TrayIcon::set_tooltip(std::string tooltip) {
  state_->tooltip = std::move(tooltip);
  state_->lib->set_icon_full(state_->handle(), state_->icon_name.c_str(), state_->tooltip.c_str());
}

const std::string& TrayIcon::tooltip() const { return state_->tooltip; }

void TrayIcon::set_title(std::string title) {
  state_->title = std::move(title);
  state_->apply_title();
}

const std::string& TrayIcon::title() const { return state_->title; }

Result<void> TrayIcon::set_menu(const MenuModel& menu) {
  auto built = build_gtk_menu(menu, state_->dispatch);
  if (!built) return std::unexpected(built.error());
  state_->lib->set_menu(state_->handle(), built->menu());
  // The menu library may still have idle work queued for entries of the old menu (the click
  // that led here, say): destroy the old menu only after that has run.
  auto* old = new GtkMenuBuild(std::exchange(state_->menu, std::move(*built)));
  g_idle_add_full(
      G_PRIORITY_LOW, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, old,
      [](gpointer data) { delete static_cast<GtkMenuBuild*>(data); });
  return {};
}

bool TrayIcon::set_checked(std::string_view id, bool checked) { return state_->menu.set_checked(id, checked); }

void TrayIcon::set_visible(bool visible) {
  state_->visible = visible;
  state_->lib->set_status(state_->handle(),
                          static_cast<int>(visible ? IndicatorStatus::Active : IndicatorStatus::Passive));
}

bool TrayIcon::visible() const { return state_->visible; }

void TrayIcon::set_show_menu_on_left_click(bool show) { state_->show_menu_on_left_click = show; }

bool TrayIcon::show_menu_on_left_click() const { return state_->show_menu_on_left_click; }

void TrayIcon::remove_picture_files() { state_->folder.remove(); }

std::string TrayIcon::icon_folder() const { return state_->folder.path().string(); }

std::string TrayIcon::icon_file() const { return state_->folder.file_of(state_->icon_name).string(); }

}  // namespace shell
