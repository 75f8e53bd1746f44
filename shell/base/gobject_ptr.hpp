// Owning smart pointer for GObject references: adopt a new reference, or ref a borrowed one.
#pragma once

#include <glib-object.h>

#include <string>
#include <utility>

namespace shell {

template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  explicit GObjectPtr(T* adopted) : object_(adopted) {}
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  static GObjectPtr ref(T* object) { return GObjectPtr(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }
  // Takes a borrowed or floating reference: sinks a floating one, else adds a reference.
  static GObjectPtr ref_sink(T* borrowed) {
    return GObjectPtr(borrowed ? static_cast<T*>(g_object_ref_sink(borrowed)) : nullptr);
  }

  GObjectPtr(const GObjectPtr& other) : object_(other.object_ ? static_cast<T*>(g_object_ref(other.object_)) : nullptr) {}
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() {
    if (object_) g_object_unref(object_);
  }

  void reset(T* adopted = nullptr) {
    T* old = std::exchange(object_, adopted);
    if (old) g_object_unref(old);
  }
  T* get() const { return object_; }
  T* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

// Frees a GError on scope exit.
struct GErrorPtr {
  GError* error = nullptr;
  ~GErrorPtr() {
    if (error) g_error_free(error);
  }
  GError** out() { return &error; }
  std::string message() const { return error ? error->message : "unknown error"; }
};

}  // namespace shell
