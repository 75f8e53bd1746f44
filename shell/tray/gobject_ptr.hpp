// Owning pointer for a GObject reference: adopts a new (or sunk) reference, unrefs once.
#pragma once

#include <glib-object.h>

#include <utility>

namespace shell {

template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  explicit GObjectPtr(T* adopted) : object_(adopted) {}
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) reset(std::exchange(other.object_, nullptr));
    return *this;
  }
  ~GObjectPtr() { reset(); }

  // Takes a borrowed or floating reference: sinks a floating one, else adds a reference.
  static GObjectPtr ref_sink(T* borrowed) {
    return GObjectPtr(borrowed != nullptr ? static_cast<T*>(g_object_ref_sink(borrowed)) : nullptr);
  }

  void reset(T* adopted = nullptr) {
    T* old = std::exchange(object_, adopted);
    if (old != nullptr) g_object_unref(old);
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace shell
