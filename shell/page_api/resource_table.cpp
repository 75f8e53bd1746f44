/*
 * Keeps the id-to-object map behind one mutex: add hands out ids in increasing order, find and
 * close look them up, and close_other_pages sweeps out the objects of a web view's older pages.
 */
#include "shell/page_api/resource_table.hpp"

namespace shell::page_api {

Result<Rid> ResourceTable::add(std::shared_ptr<Resource> object, std::optional<PageRef> owner) {
  if (!object) return fail("cannot hold an empty resource");
  std::lock_guard lock(mutex_);
  if (objects_.size() >= MAX_RESOURCES) return fail("too many resources are open; close some first");
  // next_ wraps to 0 once id 4294967295 has been handed out, so every later add fails rather than
  // reuse an id.
  if (next_ == 0) return fail("resource ids are used up");  // 2^32 - 1 ids in one run
  const Rid rid = next_++;
  objects_.emplace(rid, Entry{std::move(object), std::move(owner)});
  return rid;
}

std::shared_ptr<Resource> ResourceTable::find(Rid rid) const {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(rid);
  return it == objects_.end() ? nullptr : it->second.object;
}

Result<std::shared_ptr<Resource>> ResourceTable::close(Rid rid) {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(rid);
  if (it == objects_.end()) return fail("resource id " + std::to_string(rid) + " is invalid");
  // Moved out before the erase, so the caller, not the table, drops this reference.
  auto object = std::move(it->second.object);
  objects_.erase(it);
  return object;
}

std::vector<std::shared_ptr<Resource>> ResourceTable::close_other_pages(const PageRef& current) {
  std::vector<std::shared_ptr<Resource>> closed;
  std::lock_guard lock(mutex_);
  for (auto it = objects_.begin(); it != objects_.end();) {
    const auto& owner = it->second.owner;
    if (owner && owner->webview_label == current.webview_label && owner->generation != current.generation) {
      // Unowned objects and objects of other web views stay. The removed ones are returned, so
      // their destructors run in the caller after the lock is released.
      closed.push_back(std::move(it->second.object));
      it = objects_.erase(it);
    } else {
      ++it;
    }
  }
  return closed;
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return objects_.size();
}

}  // namespace shell::page_api
