/*
 * Creates the tray icon at start-up in the "gray" state and handles the page command that changes
 * the tray state. Menu choices and icon clicks are passed, with a copy of the App handle, to the
 * menu and icon handlers. The page's set_tray_state command goes through apply_tray_state, the
 * same path that the poll thread's states take.
 */
#include "src/lib/tray_setup.hpp"

#include "shell/base/fatal.hpp"
#include "shell/page_api/invoke_args.hpp"
#include "shell/tray/png_codec.hpp"
#include "shell/tray/tray_icon.hpp"
#include "shell/tray/tray_registry.hpp"
#include "src/lib/menu_commands.hpp"
#include "src/lib/tray_menu.hpp"
#include "src/lib/tray_state.hpp"

namespace qelm {

shell::Result<void> create_tray(shell::App& app) {
  auto menu = build_tray_menu(app, "gray");
  if (!menu) return std::unexpected(menu.error());

  std::optional<shell::RgbaImage> picture;
  // Uses the built-in gray picture first. If that does not decode, the app's default window icon
  // is used, and with neither the process ends.
  if (auto decoded = shell::decode_png(TRAY_ICON_GRAY)) picture = std::move(*decoded);
  else if (app.default_window_icon()) picture = app.default_window_icon()->to_owned();
  if (!picture) shell::fatal_exit("no tray picture: neither the gray picture nor a default window icon is available");

  // The callbacks capture this copy by value because they can run after create_tray returns.
  shell::App handle = app;
  auto tray = shell::add_tray(app, {
      .id = std::string(TRAY_ID),
      .icon = std::move(*picture),
      .tooltip = std::string(tray_tooltip_for("gray")),
      .title = "QELM",
      .menu = std::move(*menu),
      .show_menu_on_left_click = false,
      .on_menu_event = [handle](const std::string& id) { handle_menu_event(handle, id); },
      .on_icon_event = [handle](shell::TrayIcon&, const shell::TrayIconEvent& event) {
        handle_tray_icon_event(handle, event);
      },
  });
  if (!tray) return std::unexpected(tray.error());
  return {};
}

bool handle_page_command(shell::Invoke& invoke) {
  // Returns false for any other command. True means this handler answered the call, either by
  // resolving it or by rejecting it.
  if (invoke.command != "set_tray_state") return false;
  auto state = shell::string_argument(invoke, "state");
  if (!state) {
    // When the state argument cannot be read, the call is rejected with that error's message.
    invoke.reject(state.error().message);
    return true;
  }
  apply_tray_state(invoke.app, *state);
  invoke.resolve(nullptr);
  return true;
}

}  // namespace qelm
