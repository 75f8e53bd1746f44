// Ownership of GLib objects and C resources, each released in one place.
//
// GObjectPtr holds a GObject reference: adopt a new one, or ref a borrowed one.
// GUniquePtr<T> holds a plain GLib value (a g_malloc'd string, a GError, GBytes, GKeyFile,
// GVariant, ...) and frees it with the one GDeleter<T> below; a type without one does not build.
// MallocPtr<T> holds what the C library's malloc gave.
#pragma once

#include <gio/gio.h>

#include <cstdlib>
#include <memory>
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

template <typename T>
struct GDeleter;  // specialised below, once per type

#define SHELL_GLIB_DELETER(Type, release)                  \
  template <>                                              \
  struct GDeleter<Type> {                                  \
    void operator()(Type* value) const { release(value); } \
  };

SHELL_GLIB_DELETER(char, g_free)
SHELL_GLIB_DELETER(GError, g_error_free)
SHELL_GLIB_DELETER(GBytes, g_bytes_unref)
SHELL_GLIB_DELETER(GKeyFile, g_key_file_free)
SHELL_GLIB_DELETER(GVariant, g_variant_unref)
SHELL_GLIB_DELETER(GList, g_list_free)  // the links only: elements owned elsewhere
SHELL_GLIB_DELETER(GUri, g_uri_unref)
SHELL_GLIB_DELETER(GSource, g_source_unref)
SHELL_GLIB_DELETER(GMainLoop, g_main_loop_unref)
SHELL_GLIB_DELETER(GMainContext, g_main_context_unref)
SHELL_GLIB_DELETER(GDBusNodeInfo, g_dbus_node_info_unref)

#undef SHELL_GLIB_DELETER

// A weak reference made with g_new0 and g_weak_ref_init.
template <>
struct GDeleter<GWeakRef> {
  void operator()(GWeakRef* ref) const {
    g_weak_ref_clear(ref);
    g_free(ref);
  }
};

template <typename T>
using GUniquePtr = std::unique_ptr<T, GDeleter<T>>;

// Memory of the C library's malloc, as POSIX calls hand it out (getcwd(nullptr, 0), realpath).
struct MallocDeleter {
  void operator()(void* memory) const { std::free(memory); }
};
template <typename T>
using MallocPtr = std::unique_ptr<T, MallocDeleter>;

// An out-parameter slot for a GError (pass out() where a GError** goes), freed on scope exit.
struct GErrorPtr {
  GError* error = nullptr;
  GErrorPtr() = default;
  GErrorPtr(const GErrorPtr&) = delete;
  GErrorPtr& operator=(const GErrorPtr&) = delete;
  ~GErrorPtr() {
    if (error) GDeleter<GError>{}(error);
  }
  GError** out() { return &error; }
  explicit operator bool() const { return error != nullptr; }
  std::string message() const { return message_or("unknown error"); }
  // The message, or `fallback` when nothing was reported.
  std::string message_or(const char* fallback) const {
    return error && error->message ? std::string(error->message) : std::string(fallback);
  }
};

}  // namespace shell
