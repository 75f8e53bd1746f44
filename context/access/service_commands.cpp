/*
 * Holds the command lists of twelve services as constant arrays and hands them out as spans over
 * static storage, so spans and references taken from them stay valid for the whole run. Each row
 * pairs all of a service's commands with a default set in its own stated order. CORE_DEFAULT names
 * the nine core areas' default sets, and GRANTED_SERVICES names the other services whose defaults
 * pages receive. The permission catalogue reads every row; the page grant reads only the rows
 * these two lists reach.
 */
#include "context/access/service_commands.hpp"

#include <array>

namespace qelm::access {
namespace {

using Names = std::string_view;

// Three commands, and the default set holds the same three in another order. "autostart" is in no
// granted list, so these commands reach only the catalogue.
constexpr Names AUTOSTART[] = {"disable", "enable", "is_enabled"};
constexpr Names AUTOSTART_DEFAULT[] = {"enable", "disable", "is_enabled"};

// "shell_version" answers the window shell's own version.
constexpr Names APP[] = {"app_hide", "app_show", "bundle_type", "default_window_icon",
                         "fetch_data_store_identifiers", "identifier", "name", "register_listener",
                         "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
                         "supports_multiple_windows", "version", "shell_version"};
// These are 8 of APP's 15 commands. The hide/show, data-store, theme, dock and default-icon
// commands are left out, and since pages get only default sets, those commands are not granted.
constexpr Names APP_DEFAULT[] = {"version",           "name",           "shell_version",
                                 "identifier",        "bundle_type",    "register_listener",
                                 "remove_listener",   "supports_multiple_windows"};

constexpr Names EVENT[] = {"emit", "emit_to", "listen", "unlisten"};
// Every event command is in the default set.
constexpr Names EVENT_DEFAULT[] = {"listen", "unlisten", "emit", "emit_to"};

constexpr Names IMAGE[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr Names IMAGE_DEFAULT[] = {"new", "from_bytes", "from_path", "rgba", "size"};

constexpr Names MENU[] = {"append",        "create_default", "get",
                          "insert",        "is_checked",     "is_enabled",
                          "items",         "new",            "popup",
                          "prepend",       "remove",         "remove_at",
                          "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                          "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked",
                          "set_enabled",   "set_icon",       "set_text",
                          "text"};
// Every one of MENU's 22 commands, in another order, so pages get the whole menu area.
constexpr Names MENU_DEFAULT[] = {"new",          "append",          "prepend",
                                  "insert",       "remove",          "remove_at",
                                  "items",        "get",             "popup",
                                  "create_default", "set_as_app_menu", "set_as_window_menu",
                                  "text",         "set_text",        "is_enabled",
                                  "set_enabled",  "set_accelerator", "set_as_windows_menu_for_nsapp",
                                  "set_as_help_menu_for_nsapp", "is_checked", "set_checked",
                                  "set_icon"};

constexpr Names PATH[] = {"basename", "dirname", "extname", "is_absolute",
                          "join",     "normalize", "resolve", "resolve_directory"};
// All 8 path commands are defaults.
constexpr Names PATH_DEFAULT[] = {"resolve_directory", "resolve", "normalize", "join",
                                  "dirname",           "extname", "basename",  "is_absolute"};

constexpr Names RESOURCES[] = {"close"};
// A single command, which is also the whole default set.
constexpr Names RESOURCES_DEFAULT[] = {"close"};

constexpr Names TRAY[] = {"get_by_id",   "new",          "remove_by_id",
                          "set_icon",    "set_icon_as_template", "set_icon_with_as_template",
                          "set_menu",    "set_show_menu_on_left_click", "set_temp_dir_path",
                          "set_title",   "set_tooltip",  "set_visible"};
// All 12 of TRAY's commands.
constexpr Names TRAY_DEFAULT[] = {"new",           "get_by_id",         "remove_by_id",
                                  "set_icon",      "set_menu",          "set_tooltip",
                                  "set_title",     "set_visible",       "set_temp_dir_path",
                                  "set_icon_as_template", "set_icon_with_as_template",
                                  "set_show_menu_on_left_click"};

constexpr Names WEBVIEW[] = {"clear_all_browsing_data", "create_webview", "create_webview_window",
                             "get_all_webviews", "internal_toggle_devtools", "print",
                             "reparent", "set_webview_auto_resize", "set_webview_background_color",
                             "set_webview_focus", "set_webview_position", "set_webview_size",
                             "set_webview_zoom", "webview_close", "webview_hide",
                             "webview_position", "webview_show", "webview_size"};
// These are 4 of WEBVIEW's 18 commands: the list, position and size queries and the devtools
// toggle. Creating, moving, resizing or closing web views is not granted.
constexpr Names WEBVIEW_DEFAULT[] = {"get_all_webviews", "webview_position", "webview_size",
                                     "internal_toggle_devtools"};

constexpr Names WINDOW[] = {
    "activity_name", "available_monitors", "center", "close", "create", "current_monitor",
    "cursor_position", "destroy", "get_all_windows", "hide", "inner_position", "inner_size",
    "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
    "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
    "is_minimized", "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point",
    "outer_position", "outer_size", "primary_monitor", "request_user_attention", "scale_factor",
    "scene_identifier", "set_always_on_bottom", "set_always_on_top", "set_background_color",
    "set_badge_count", "set_badge_label", "set_closable", "set_content_protected",
    "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible",
    "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable",
    "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable",
    "set_min_size", "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar",
    "set_resizable", "set_shadow", "set_simple_fullscreen", "set_size", "set_size_constraints",
    "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
    "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging", "theme",
    "title", "toggle_maximize", "unmaximize", "unminimize"};
// These are 28 of WINDOW's 78 commands: the queries plus internal_toggle_maximize. No set_*,
// create, close, show or hide command reaches pages. Each member must also be in WINDOW, or its
// allow id names no permission.
constexpr Names WINDOW_DEFAULT[] = {
    "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
    "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
    "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled",
    "title", "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
    "cursor_position", "theme", "is_always_on_top", "activity_name", "scene_identifier",
    "internal_toggle_maximize"};

constexpr Names NOTIFICATION[] = {"batch", "cancel", "check_permissions", "create_channel",
                                  "delete_channel", "get_active", "get_pending",
                                  "is_permission_granted", "list_channels", "notify",
                                  "permission_state", "register_action_types",
                                  "register_listener", "remove_active", "request_permission",
                                  "show"};
// All 16 commands are defaults, but "notification" is not in GRANTED_SERVICES, so they appear only
// in the catalogue.
constexpr Names NOTIFICATION_DEFAULT[] = {"is_permission_granted", "request_permission", "notify",
                                          "register_action_types", "register_listener", "cancel",
                                          "get_pending", "remove_active", "get_active",
                                          "check_permissions", "show", "batch", "list_channels",
                                          "delete_channel", "create_channel", "permission_state"};

constexpr Names UPDATER[] = {"check", "download", "download_and_install", "install"};
// The four defaults become the four "plugin:updater|..." keys of the grant.
constexpr Names UPDATER_DEFAULT[] = {"check", "download", "install", "download_and_install"};

// Each member must be "<key>:default" for a core key of SERVICES. The grant strips the suffix and
// looks up the rest, throwing logic_error on a miss. The nine sets give 8+4+28+4+8+5+1+22+12 = 92
// grant keys.
constexpr Names CORE_DEFAULT[] = {"core:path:default",    "core:event:default",
                                  "core:window:default",  "core:webview:default",
                                  "core:app:default",     "core:image:default",
                                  "core:resources:default", "core:menu:default",
                                  "core:tray:default"};

// A key added here grants its whole default set to pages and must be a row of SERVICES.
constexpr Names GRANTED_SERVICES[] = {"updater"};

// Rows are ascending by key ("core:..." falls between "autostart" and "notification"), and the
// size 12 must equal the row count.
const std::array<ServiceCommands, 12> SERVICES = {{
    {"autostart", AUTOSTART, AUTOSTART_DEFAULT},
    {"core:app", APP, APP_DEFAULT},
    {"core:event", EVENT, EVENT_DEFAULT},
    {"core:image", IMAGE, IMAGE_DEFAULT},
    {"core:menu", MENU, MENU_DEFAULT},
    {"core:path", PATH, PATH_DEFAULT},
    {"core:resources", RESOURCES, RESOURCES_DEFAULT},
    {"core:tray", TRAY, TRAY_DEFAULT},
    {"core:webview", WEBVIEW, WEBVIEW_DEFAULT},
    {"core:window", WINDOW, WINDOW_DEFAULT},
    {"notification", NOTIFICATION, NOTIFICATION_DEFAULT},
    {"updater", UPDATER, UPDATER_DEFAULT},
}};

}  // namespace

// The span views the static array; no copy is made.
std::span<const ServiceCommands> service_commands() { return SERVICES; }

// Nine members, in stated order.
std::span<const std::string_view> core_default_set() { return CORE_DEFAULT; }

// Only "updater" in this build.
std::span<const std::string_view> granted_service_manifests() { return GRANTED_SERVICES; }

}  // namespace qelm::access
