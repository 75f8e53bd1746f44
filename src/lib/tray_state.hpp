// The tray state: what each state shows, the process-wide last state and pending update,
// and the one road by which a state reaches the tray.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "src/lib/poisonable_mutex.hpp"

namespace qelm {

inline constexpr std::string_view TRAY_ID = "qelm-tray";

enum class TrayLook { Gray, Green, Yellow, Red };

// Exact, case-sensitive: every text but "green", "yellow" and "red" looks gray.
TrayLook tray_look(std::string_view state);
std::string_view tray_tooltip(TrayLook look);
std::span<const std::uint8_t> tray_picture(TrayLook look);

// Process-wide values; no code holds both locks at once.
PoisonableMutex<std::string>& current_tray_state_slot();
PoisonableMutex<std::optional<std::string>>& pending_update_version_slot();
inline auto lock_current_tray_state() { return current_tray_state_slot().lock(); }
inline auto lock_pending_update_version() { return pending_update_version_slot().lock(); }

// The last applied state; "gray" when none (or when its lock is poisoned).
std::string current_tray_state();

// Main thread: records the state, then sets the tray's picture, tooltip and menu for it.
void apply_tray_state(const shell::App& app, std::string_view state);

}  // namespace qelm
