#include "src/lib/tray_state.hpp"

#include "context/embedded/embedded.hpp"
#include "shell/tray/png_codec.hpp"
#include "shell/tray/tray_icon.hpp"
#include "src/lib/tray_menu.hpp"

namespace qelm {

TrayLook tray_look(std::string_view state) {
  if (state == "green") return TrayLook::Green;
  if (state == "yellow") return TrayLook::Yellow;
  if (state == "red") return TrayLook::Red;
  return TrayLook::Gray;
}

std::string_view tray_tooltip(TrayLook look) {
  switch (look) {
    case TrayLook::Green: return "QELM \u2014 match on";
    case TrayLook::Yellow: return "QELM \u2014 open wager pending";
    case TrayLook::Red: return "QELM \u2014 result disputed";
    case TrayLook::Gray: break;
  }
  return "QELM \u2014 watching for your matches";
}

std::span<const std::uint8_t> tray_picture(TrayLook look) {
  using embedded::TrayPicture;
  switch (look) {
    case TrayLook::Green: return embedded::tray_picture_png(TrayPicture::Green);
    case TrayLook::Yellow: return embedded::tray_picture_png(TrayPicture::Yellow);
    case TrayLook::Red: return embedded::tray_picture_png(TrayPicture::Red);
    case TrayLook::Gray: break;
  }
  return embedded::tray_picture_png(TrayPicture::Gray);
}

PoisonableMutex<std::string>& current_tray_state_slot() {
  static PoisonableMutex<std::string> slot;
  return slot;
}

PoisonableMutex<std::optional<std::string>>& pending_update_version_slot() {
  static PoisonableMutex<std::optional<std::string>> slot;
  return slot;
}

std::string current_tray_state() {
  std::string state;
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
    if (!guard.poisoned()) guard.value() = std::string(state);
  }
  auto tray = app.tray_by_id(TRAY_ID);
  if (!tray) return;
  const TrayLook look = tray_look(state);
  if (auto picture = shell::decode_png(tray_picture(look))) (void)tray->set_icon(*picture);
  tray->set_tooltip(std::string(tray_tooltip(look)));
  if (auto menu = build_tray_menu(app, state)) (void)tray->set_menu(*menu);
}

}  // namespace qelm
