/*
 * Maps a tray state text to its picture and tooltip, and keeps the last applied state and any
 * pending update version in process-wide locked slots. apply_tray_state records the state before
 * it updates the tray. A later current_tray_state call, such as the update watcher's refresh,
 * therefore reproduces the same look.
 */
#include "src/lib/tray_state.hpp"

#include "context/embedded/embedded.hpp"
#include "shell/tray/png_codec.hpp"
#include "shell/tray/tray_icon.hpp"
#include "shell/tray/tray_registry.hpp"
#include "src/lib/tray_menu.hpp"

namespace qelm {

using embedded::TrayPicture;
const std::span<const std::uint8_t> TRAY_ICON_GRAY = embedded::tray_picture_png(TrayPicture::Gray);
const std::span<const std::uint8_t> TRAY_ICON_RED = embedded::tray_picture_png(TrayPicture::Red);
const std::span<const std::uint8_t> TRAY_ICON_YELLOW = embedded::tray_picture_png(TrayPicture::Yellow);
const std::span<const std::uint8_t> TRAY_ICON_GREEN = embedded::tray_picture_png(TrayPicture::Green);

// Only exact matches count; "Green" or an empty text gets the gray picture.
std::span<const std::uint8_t> tray_icon_for(std::string_view state) {
  if (state == "green") return TRAY_ICON_GREEN;
  if (state == "yellow") return TRAY_ICON_YELLOW;
  if (state == "red") return TRAY_ICON_RED;
  return TRAY_ICON_GRAY;
}

std::string_view tray_tooltip_for(std::string_view state) {
  if (state == "green") return "QELM \u2014 match on";
  if (state == "yellow") return "QELM \u2014 open wager pending";
  if (state == "red") return "QELM \u2014 result disputed";
  return "QELM \u2014 watching for your matches";
}

constinit PoisonableMutex<TrayState> CURRENT_TRAY_STATE;
constinit PoisonableMutex<std::optional<std::string>> PENDING_UPDATE_VERSION;

// The record is copied under the lock and returned after the lock is released. An empty record, as
// before any state is applied, reads as "gray".
TrayState current_tray_state() {
  TrayState state;
  {
    auto guard = lock_current_tray_state();
    if (guard.poisoned()) return "gray";
    state = guard.value();
  }
  return state.empty() ? "gray" : state;
}

void apply_tray_state(const shell::App& app, std::string_view state) {
  {
    auto guard = lock_current_tray_state();
    // A poisoned lock skips the record, but the tray is still updated.
    if (!guard.poisoned()) guard.value() = std::string(state);
  }
  auto tray = shell::tray_by_id(app, TRAY_ID);
  // Without the tray there is nothing more to do; the state has already been recorded.
  if (!tray) return;
  // Each part is updated on its own. A picture that does not decode or a menu that cannot be built
  // leaves that part as it was, and the results of the set calls are ignored.
  if (auto picture = shell::decode_png(tray_icon_for(state))) (void)tray->set_icon(*picture);
  tray->set_tooltip(std::string(tray_tooltip_for(state)));
  if (auto menu = build_tray_menu(app, state)) (void)tray->set_menu(*menu);
}

}  // namespace qelm
