/*
 * Keeps an application's trays in a mutex-guarded map keyed by id, held as an extension of the
 * app's state. `add_tray` checks the thread and the id before it creates the icon. `remove_tray`
 * drops the registry's reference. On exit, every tray's picture folder is deleted.
 */
#include "shell/tray/tray_registry.hpp"

#include "shell/app/app_state.hpp"

namespace shell {
namespace {

struct AppTrays : AppExtension {
  TrayRegistry trays;
  // The process ends without destructors: take the trays' picture files along.
  void on_exit() override {
    // `all()` copies the list under the lock, so the folders are deleted without holding the
    // mutex.
    for (const auto& tray : trays.all()) tray->remove_picture_files();
  }
};

TrayRegistry& trays_of(const App& app) { return app.state()->extension<AppTrays>().trays; }

}  // namespace

bool TrayRegistry::add(std::shared_ptr<TrayIcon> tray) {
  if (!tray) return false;
  // The id is copied before `tray` is moved into the map.
  std::string id = tray->id();
  std::lock_guard lock(mutex_);
  // emplace never overwrites, so `.second` is false for an id that is already present.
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
  // The tray is moved out before the erase, so the map's reference ends under the lock while the
  // returned one survives it.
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

Result<std::shared_ptr<TrayIcon>> add_tray(const App& app, TrayIconOptions options) {
  if (!app.on_main_thread()) return fail("trays can only be created on the main thread");
  auto& trays = trays_of(app);
  // The duplicate check comes before creation, so no second indicator is made for an id that is
  // already in use.
  if (trays.find(options.id)) return fail("a tray with id `" + options.id + "` already exists");
  auto tray = TrayIcon::create(std::move(options));
  if (!tray) return std::unexpected(tray.error());
  std::shared_ptr<TrayIcon> shared(std::move(*tray));
  trays.add(shared);
  return shared;
}

std::shared_ptr<TrayIcon> tray_by_id(const App& app, std::string_view id) { return trays_of(app).find(id); }

// The returned reference is dropped here, so the tray is destroyed on this call if nothing else
// holds it.
bool remove_tray(const App& app, std::string_view id) { return trays_of(app).remove(id) != nullptr; }

}  // namespace shell
