// The objects the shell holds for pages (images, menus and their items, trays, updates),
// each under a resource id (`rid`) that the page passes back. Ids start at 1 and are never
// reused within a run, so a stale id never reaches a newer object. An object may belong to
// the page that made it: it is closed when that page goes (its ids died with it), so pages
// that reload again and again do not fill the table.
//
// Threads: any; one lock guards the table. Objects are shared: closing an id drops the
// table's reference, and whoever still holds one (a menu holding an item, a running
// download) keeps the object alive. `close` hands the object back so that the caller drops
// it on the thread its kind needs (trays on the main thread).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/base/error.hpp"
#include "shell/page_api/event_registry.hpp"

namespace shell::page_api {

using Rid = std::uint32_t;

// Base of every object in the table.
class Resource {
 public:
  virtual ~Resource() = default;
  // What the object is, for error texts ("image", "menu item", "tray", "update").
  virtual std::string_view kind_name() const = 0;
  // Main thread, when a page closes the id (a tray leaves the desktop then).
  virtual void closed() {}
};

class ResourceTable {
 public:
  // Fails only when the table is full (MAX_RESOURCES open at once). Without an owner the
  // object stays until it is closed.
  Result<Rid> add(std::shared_ptr<Resource> object, std::optional<PageRef> owner = std::nullopt);

  std::shared_ptr<Resource> find(Rid rid) const;

  // The object of type T under `rid`; an error naming what was expected otherwise.
  template <typename T>
  Result<std::shared_ptr<T>> get(Rid rid, std::string_view expected) const {
    auto object = find(rid);
    if (!object) return fail("resource id " + std::to_string(rid) + " is invalid");
    auto typed = std::dynamic_pointer_cast<T>(object);
    if (!typed)
      return fail("resource id " + std::to_string(rid) + " is a" + article(object->kind_name()) + " " +
                  std::string(object->kind_name()) + ", not a" + article(expected) + " " + std::string(expected));
    return typed;
  }

  // Removes the id; the removed object, or an error when the id is not open.
  Result<std::shared_ptr<Resource>> close(Rid rid);

  // Closes every object of the web view's earlier pages; the closed objects, in id order.
  std::vector<std::shared_ptr<Resource>> close_other_pages(const PageRef& current);

  std::size_t size() const;

  // Bounds what one page can make the shell hold.
  static constexpr std::size_t MAX_RESOURCES = 4096;

 private:
  static std::string article(std::string_view noun) {
    return !noun.empty() && std::string_view("aeiou").find(noun.front()) != std::string_view::npos ? "n" : "";
  }
  mutable std::mutex mutex_;
  struct Entry {
    std::shared_ptr<Resource> object;
    std::optional<PageRef> owner;
  };
  std::map<Rid, Entry> objects_;
  Rid next_ = 1;
};

}  // namespace shell::page_api
