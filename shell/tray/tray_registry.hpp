// Finds trays by id from any thread. The registry only hands out shared references: touch
// a tray, and drop the last reference to it, on the main thread only.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app/app.hpp"
#include "shell/base/error.hpp"
#include "shell/tray/tray_icon.hpp"

namespace shell {

class TrayRegistry {
 public:
  // False (and nothing changes) when a tray with the same id is already registered.
  bool add(std::shared_ptr<TrayIcon> tray);
  std::shared_ptr<TrayIcon> find(std::string_view id) const;
  // The removed tray, so the caller decides on which thread it goes.
  std::shared_ptr<TrayIcon> remove(std::string_view id);
  // Every registered tray, in id order.
  std::vector<std::shared_ptr<TrayIcon>> all() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<TrayIcon>, std::less<>> trays_;
};

// The application's trays.
// Main thread: creates a tray icon that the application keeps, findable by its id.
Result<std::shared_ptr<TrayIcon>> add_tray(const App& app, TrayIconOptions options);
// Any thread; touch the tray (and drop the reference) on the main thread only.
std::shared_ptr<TrayIcon> tray_by_id(const App& app, std::string_view id);
// Main thread: takes the tray off the desktop.
bool remove_tray(const App& app, std::string_view id);

}  // namespace shell
