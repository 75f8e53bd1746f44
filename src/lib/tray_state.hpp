// The tray state: what each state shows, the process-wide last state and pending update,
// and the one road by which a state reaches the tray.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/app/app.hpp"
#include "src/lib/poisonable_mutex.hpp"

namespace qelm {

inline constexpr std::string_view TRAY_ID = "qelm-tray";

// A text, recorded exactly as passed. "green", "yellow" and "red" (exact, case-sensitive)
// have a look of their own; every other text looks like "gray".
using TrayState = std::string;

// The four tray pictures: PNG files built into the program.
extern const std::span<const std::uint8_t> TRAY_ICON_GRAY;
extern const std::span<const std::uint8_t> TRAY_ICON_RED;
extern const std::span<const std::uint8_t> TRAY_ICON_YELLOW;
extern const std::span<const std::uint8_t> TRAY_ICON_GREEN;

std::span<const std::uint8_t> tray_icon_for(std::string_view state);
std::string_view tray_tooltip_for(std::string_view state);

// Process-wide values; no code holds both locks at once.
extern constinit PoisonableMutex<TrayState> CURRENT_TRAY_STATE;
extern constinit PoisonableMutex<std::optional<std::string>> PENDING_UPDATE_VERSION;
inline auto lock_current_tray_state() { return CURRENT_TRAY_STATE.lock(); }
inline auto lock_pending_update_version() { return PENDING_UPDATE_VERSION.lock(); }

// The last applied state; "gray" when none (or when its lock is poisoned).
TrayState current_tray_state();

// Main thread: records the state, then sets the tray's picture, tooltip and menu for it.
void apply_tray_state(const shell::App& app, std::string_view state);

}  // namespace qelm
