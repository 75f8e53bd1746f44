#include "shell/page_api/resource_table.hpp"

namespace shell::page_api {

Result<Rid> ResourceTable::add(std::shared_ptr<Resource> object) {
  if (!object) return fail("cannot hold an empty resource");
  std::lock_guard lock(mutex_);
  if (objects_.size() >= MAX_RESOURCES) return fail("too many resources are open; close some first");
  if (next_ == 0) return fail("resource ids are used up");  // 2^32 - 1 ids in one run
  const Rid rid = next_++;
  objects_.emplace(rid, std::move(object));
  return rid;
}

std::shared_ptr<Resource> ResourceTable::find(Rid rid) const {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(rid);
  return it == objects_.end() ? nullptr : it->second;
}

Result<std::shared_ptr<Resource>> ResourceTable::close(Rid rid) {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(rid);
  if (it == objects_.end()) return fail("resource id " + std::to_string(rid) + " is invalid");
  auto object = std::move(it->second);
  objects_.erase(it);
  return object;
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return objects_.size();
}

}  // namespace shell::page_api
