/*
 * Opens each candidate file in turn with dlopen and resolves every needed function into an
 * IndicatorLibrary. The first file that has all of them is kept, and the result is cached once for
 * the whole process. A file lacking some functions is closed, and its missing names go into the
 * error.
 */
#include "shell/tray/indicator_library.hpp"

#include <dlfcn.h>

#include <mutex>

namespace shell {
namespace {

template <typename Fn>
bool bind(void* handle, const char* name, Fn& slot, std::string& missing) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    // Missing names build up comma-separated, e.g. "app_indicator_set_label,
    // app_indicator_set_title".
    if (!missing.empty()) missing += ", ";
    missing += name;
    return false;
  }
  slot = reinterpret_cast<Fn>(symbol);
  return true;
}

}  // namespace

Result<IndicatorLibrary> load_indicator_library(std::span<const char* const> files) {
  std::string tried;
  for (const char* file : files) {
    if (!tried.empty()) tried += "; ";
    // RTLD_NOW resolves everything at load, so unresolved dependencies fail here rather than at a
    // later call.
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      tried += why != nullptr ? why : file;
      continue;
    }
    IndicatorLibrary lib;
    lib.file = file;
    std::string missing;
    bool all = true;
    // `&=` rather than `&&` makes every bind run, so the error lists all missing functions, not
    // just the first.
    all &= bind(handle, "app_indicator_new_with_path", lib.new_with_path, missing);
    all &= bind(handle, "app_indicator_set_status", lib.set_status, missing);
    all &= bind(handle, "app_indicator_set_menu", lib.set_menu, missing);
    all &= bind(handle, "app_indicator_set_icon_full", lib.set_icon_full, missing);
    all &= bind(handle, "app_indicator_set_icon_theme_path", lib.set_icon_theme_path, missing);
    all &= bind(handle, "app_indicator_set_label", lib.set_label, missing);
    all &= bind(handle, "app_indicator_set_title", lib.set_title, missing);
    if (all) return lib;  // kept open for good
    ::dlclose(handle);
    tried += std::string(file) + " lacks " + missing;
  }
  // Reached only when `files` is empty.
  if (tried.empty()) tried = "no library named";
  return fail("cannot load the application indicator library (" + tried + ")");
}

const Result<IndicatorLibrary>& indicator_library() {
  // A function-local static is initialised once, even with concurrent first calls; a failed load
  // is cached as well.
  static const Result<IndicatorLibrary> loaded = load_indicator_library(INDICATOR_LIBRARY_FILES);
  return loaded;
}

}  // namespace shell
