/*
 * Keeps the application's windows in a label-ordered map behind one mutex. Each lookup from any
 * thread locks, searches and hands back a shared entry that stays alive after the lock is
 * released.
 */
#include "shell/window/window_registry.hpp"

namespace shell {

WindowRegistry& window_registry(const App& app) { return app.state()->extension<WindowRegistry>(); }

std::shared_ptr<WindowEntry> WindowRegistry::find(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::shared_ptr<WindowEntry> WindowRegistry::find_by_webview(const WebKitWebView* webview) const {
  std::lock_guard lock(mutex_);
  // Scans every window in turn; the first whose web view pointer matches is returned.
  for (const auto& [label, entry] : windows_)
    if (entry->webview.get() == webview) return entry;
  return nullptr;
}

std::shared_ptr<WindowEntry> WindowRegistry::first() const {
  std::lock_guard lock(mutex_);
  return windows_.empty() ? nullptr : windows_.begin()->second;
}

std::vector<std::string> WindowRegistry::labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [label, entry] : windows_) out.push_back(label);
  return out;
}

void WindowRegistry::add(std::shared_ptr<WindowEntry> entry) {
  std::lock_guard lock(mutex_);
  std::string label = entry->label;
  // emplace leaves the map unchanged when the label is already present, so an entry under a taken
  // label is dropped.
  windows_.emplace(std::move(label), std::move(entry));
}

void WindowRegistry::remove(std::string_view label) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) windows_.erase(it);
}

}  // namespace shell
