#include "shell/tray/tray_registry.hpp"

namespace shell {

bool TrayRegistry::add(std::shared_ptr<TrayIcon> tray) {
  if (!tray) return false;
  std::string id = tray->id();
  std::lock_guard lock(mutex_);
  return trays_.emplace(std::move(id), std::move(tray)).second;
}

std::shared_ptr<TrayIcon> TrayRegistry::find(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto it = trays_.find(id);
  return it == trays_.end() ? nullptr : it->second;
}

std::shared_ptr<TrayIcon> TrayRegistry::remove(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto it = trays_.find(id);
  if (it == trays_.end()) return nullptr;
  auto tray = std::move(it->second);
  trays_.erase(it);
  return tray;
}

std::vector<std::shared_ptr<TrayIcon>> TrayRegistry::all() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<TrayIcon>> out;
  for (const auto& [id, tray] : trays_) out.push_back(tray);
  return out;
}

}  // namespace shell
