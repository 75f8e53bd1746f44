/*
 * Answers the "window" area's commands by reading and changing GTK windows on the main thread.
 * Each command resolves its window through window_arg into a Target, and most are built by query,
 * which turns a read of that Target into a command; rejecting builds the commands this platform
 * cannot answer. Sizes and positions are GTK's logical values times the window's scale factor,
 * while monitor data uses each monitor's own scale. A window that was never shown has no
 * GdkWindow, so several queries fall back to GtkWindow's own values or the default display.
 */
#include "shell/page_api/window_service.hpp"

#include <cmath>

#include "shell/base/gobject_ptr.hpp"
#include "shell/page_api/platform_support.hpp"
#include "shell/window/window_registry.hpp"

namespace shell::page_api {
namespace {

// The window a command acts on, with the scale used to turn its logical values into physical ones.
struct Target {
  GtkWindow* window;
  GdkWindow* gdk;  // null while the window was never shown
  int scale;
};

// Without a label the call is about the caller's own window; an unknown label or an entry with no
// window fails.
Result<Target> window_arg(const Invoke& invoke) {
  auto label = args_of(invoke).optional_string("label");
  if (!label) return std::unexpected(label.error());
  const std::string name = label->value_or(invoke.window_label);
  auto window = get_webview_window(invoke.app, name);
  if (!window || !window->entry()->window) return fail("window `" + name + "` not found");
  GtkWidget* widget = window->entry()->window.get();
  return Target{GTK_WINDOW(widget), gtk_widget_get_window(widget), gtk_widget_get_scale_factor(widget)};
}

// For 800 by 600 at scale 2 this gives 1600 by 1200.
nlohmann::json size_json(int width, int height, int scale) {
  return {{"width", width * scale}, {"height", height * scale}};
}
nlohmann::json position_json(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }

// A null monitor becomes JSON null, so queries that find no monitor answer null.
nlohmann::json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{}, work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? nlohmann::json(model) : nlohmann::json(nullptr)},
          {"size", size_json(geometry.width, geometry.height, scale)},
          {"position", position_json(geometry.x, geometry.y, scale)},
          {"workArea", {{"position", position_json(work.x, work.y, scale)}, {"size", size_json(work.width, work.height, scale)}}},
          {"scaleFactor", scale}};
}

// A window that was never shown has no display of its own yet, so the default display is used.
GdkDisplay* display_of(const Target& t) {
  return t.gdk ? gdk_window_get_display(t.gdk) : gdk_display_get_default();
}

// An empty state makes the state-flag queries answer false for a window that was never shown.
GdkWindowState state_of(const Target& t) { return t.gdk ? gdk_window_get_state(t.gdk) : GdkWindowState{}; }

// A query of the window named by the call.
CommandFn query(std::function<nlohmann::json(const Target&)> read) {
  return [read = std::move(read)](Invoke& i) -> Result<nlohmann::json> {
    auto target = window_arg(i);
    if (!target) return std::unexpected(target.error());
    return read(*target);
  };
}

// The label is checked first, so a bad label gets the not-found error instead of the platform
// message.
CommandFn rejecting(std::string_view reason) {
  return [text = std::string(reason)](Invoke& i) -> Result<nlohmann::json> {
    if (auto target = window_arg(i); !target) return std::unexpected(target.error());
    return fail(text);
  };
}

}  // namespace

// Dark when the settings prefer a dark theme or the theme name ends in a dark suffix:
// "Adwaita-dark" gives dark, "Adwaita" light; with no settings the answer is light.
std::string window_theme(GtkWidget* window) {
  GtkSettings* settings = window ? gtk_widget_get_settings(window) : gtk_settings_get_default();
  if (!settings) return "light";
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  // GTK hands over an allocated copy of the theme name; this owner frees it.
  GUniquePtr<char> owned(name);
  const char* theme = owned.get();
  const bool dark = prefer_dark || (theme && (g_str_has_suffix(theme, "-dark") || g_str_has_suffix(theme, ":dark") ||
                                              g_str_has_suffix(theme, "-Dark")));
  return dark ? "dark" : "light";
}

WindowService::WindowService(std::shared_ptr<PageApi> api) : AreaService(std::move(api)) {
  commands_ = {
      {"get_all_windows",
       [](Invoke& i) -> Result<nlohmann::json> {
         nlohmann::json out = nlohmann::json::array();
         for (const auto& label : window_registry(i.app).labels()) out.push_back(label);
         return out;
       }},
      {"title", query([](const Target& t) -> nlohmann::json {
         const char* title = gtk_window_get_title(t.window);
         return title ? title : "";
       })},
      {"scale_factor", query([](const Target& t) -> nlohmann::json { return t.scale; })},
      {"inner_size", query([](const Target& t) -> nlohmann::json {
         int width = 0, height = 0;
         gtk_window_get_size(t.window, &width, &height);
         return size_json(width, height, t.scale);
       })},
      {"outer_size", query([](const Target& t) -> nlohmann::json {
         // Frame extents are read only for a shown window; otherwise the client size is returned,
         // which leaves out the decorations.
         if (t.gdk && gtk_widget_get_visible(GTK_WIDGET(t.window))) {
           GdkRectangle frame{};
           gdk_window_get_frame_extents(t.gdk, &frame);
           return size_json(frame.width, frame.height, t.scale);
         }
         int width = 0, height = 0;
         gtk_window_get_size(t.window, &width, &height);
         return size_json(width, height, t.scale);
       })},
      {"inner_position", query([](const Target& t) -> nlohmann::json {
         int x = 0, y = 0;
         // The GdkWindow origin is the client area's place on screen; before the window is shown,
         // GTK's stored position stands in.
         if (t.gdk) gdk_window_get_origin(t.gdk, &x, &y);
         else gtk_window_get_position(t.window, &x, &y);
         return position_json(x, y, t.scale);
       })},
      {"outer_position", query([](const Target& t) -> nlohmann::json {
         if (t.gdk) {
           GdkRectangle frame{};
           gdk_window_get_frame_extents(t.gdk, &frame);
           return position_json(frame.x, frame.y, t.scale);
         }
         int x = 0, y = 0;
         gtk_window_get_position(t.window, &x, &y);
         return position_json(x, y, t.scale);
       })},
      {"is_visible", query([](const Target& t) -> nlohmann::json { return bool(gtk_widget_get_visible(GTK_WIDGET(t.window))); })},
      {"is_focused", query([](const Target& t) -> nlohmann::json { return bool(gtk_window_has_toplevel_focus(t.window)); })},
      {"is_minimized", query([](const Target& t) -> nlohmann::json { return bool(state_of(t) & GDK_WINDOW_STATE_ICONIFIED); })},
      {"is_maximized", query([](const Target& t) -> nlohmann::json { return bool(gtk_window_is_maximized(t.window)); })},
      {"is_fullscreen", query([](const Target& t) -> nlohmann::json { return bool(state_of(t) & GDK_WINDOW_STATE_FULLSCREEN); })},
      {"is_decorated", query([](const Target& t) -> nlohmann::json { return bool(gtk_window_get_decorated(t.window)); })},
      {"is_resizable", query([](const Target& t) -> nlohmann::json { return bool(gtk_window_get_resizable(t.window)); })},
      {"is_maximizable", query([](const Target& t) -> nlohmann::json { return bool(gtk_window_get_resizable(t.window)); })},
      {"is_minimizable", query([](const Target&) -> nlohmann::json { return true; })},
      {"is_closable", query([](const Target& t) -> nlohmann::json { return bool(gtk_window_get_deletable(t.window)); })},
      {"is_enabled", query([](const Target& t) -> nlohmann::json { return bool(gtk_widget_is_sensitive(GTK_WIDGET(t.window))); })},
      {"is_always_on_top", query([](const Target& t) -> nlohmann::json { return bool(state_of(t) & GDK_WINDOW_STATE_ABOVE); })},
      {"theme", query([](const Target& t) -> nlohmann::json { return window_theme(GTK_WIDGET(t.window)); })},
      {"current_monitor", query([](const Target& t) -> nlohmann::json {
         GdkDisplay* display = display_of(t);
         if (!display) return nullptr;
         // A shown window uses the monitor it is on; otherwise the monitor under its stored
         // position is used.
         if (t.gdk) return monitor_json(gdk_display_get_monitor_at_window(display, t.gdk));
         int x = 0, y = 0;
         gtk_window_get_position(t.window, &x, &y);
         return monitor_json(gdk_display_get_monitor_at_point(display, x, y));
       })},
      {"primary_monitor", query([](const Target& t) -> nlohmann::json {
         GdkDisplay* display = display_of(t);
         if (!display) return nullptr;
         GdkMonitor* primary = gdk_display_get_primary_monitor(display);
         // X servers without a primary output (Xvfb) have their first monitor as the main one.
         if (!primary && gdk_display_get_n_monitors(display) > 0) primary = gdk_display_get_monitor(display, 0);
         return monitor_json(primary);
       })},
      {"available_monitors", query([](const Target& t) -> nlohmann::json {
         nlohmann::json out = nlohmann::json::array();
         GdkDisplay* display = display_of(t);
         // With no display the answer is an empty list, not null.
         if (!display) return out;
         for (int n = 0; n < gdk_display_get_n_monitors(display); ++n)
           out.push_back(monitor_json(gdk_display_get_monitor(display, n)));
         return out;
       })},
      {"monitor_from_point",
       [](Invoke& i) -> Result<nlohmann::json> {
         auto target = window_arg(i);
         if (!target) return std::unexpected(target.error());
         auto args = args_of(i);
         auto x = args.number("x");
         if (!x) return std::unexpected(x.error());
         auto y = args.number("y");
         if (!y) return std::unexpected(y.error());
         GdkDisplay* display = display_of(*target);
         if (!display) return nullptr;
         // The point is physical, so it is divided by the window's scale and floored: x = 3001 at
         // scale 2 becomes 1500.
         const int lx = int(std::floor(*x / target->scale)), ly = int(std::floor(*y / target->scale));
         for (int n = 0; n < gdk_display_get_n_monitors(display); ++n) {
           GdkMonitor* monitor = gdk_display_get_monitor(display, n);
           GdkRectangle g{};
           gdk_monitor_get_geometry(monitor, &g);
           // Containment is half-open: a point on a monitor's right or bottom edge belongs to the
           // next monitor.
           if (lx >= g.x && lx < g.x + g.width && ly >= g.y && ly < g.y + g.height) return monitor_json(monitor);
         }
         return nullptr;
       }},
      {"cursor_position", query([](const Target& t) -> nlohmann::json {
         int x = 0, y = 0;
         GdkDisplay* display = display_of(t);
         GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
         // Without a seat or pointer the cursor is reported at 0, 0.
         if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
           gdk_device_get_position(pointer, nullptr, &x, &y);
         return position_json(x, y, t.scale);
       })},
      {"activity_name", rejecting(ONLY_ANDROID)},
      {"scene_identifier", rejecting(ONLY_IOS)},
      {"internal_toggle_maximize", query([](const Target& t) -> nlohmann::json {
         // Windows that are not resizable are left as they are, and the command still answers
         // null.
         if (gtk_window_get_resizable(t.window)) {
           if (gtk_window_is_maximized(t.window)) gtk_window_unmaximize(t.window);
           else gtk_window_maximize(t.window);
         }
         return nullptr;
       })},
  };
}

}  // namespace shell::page_api
