// Window events as the shell reports them to window-event listeners (main thread).
#pragma once

#include <cstdint>

namespace shell {

enum class WindowEventKind { CloseRequested, Destroyed, Focused, Resized, Moved, ScaleFactorChanged, ThemeChanged };

class WindowEvent {
 public:
  explicit WindowEvent(WindowEventKind kind) : kind_(kind) {}
  WindowEventKind kind() const { return kind_; }

  // Only meaningful for CloseRequested: the window stays open when any listener refuses.
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

  bool focused = false;                  // Focused
  std::int32_t width = 0, height = 0;    // Resized
  std::int32_t x = 0, y = 0;             // Moved
  double scale_factor = 1.0;             // ScaleFactorChanged

 private:
  WindowEventKind kind_;
  bool close_prevented_ = false;
};

}  // namespace shell
