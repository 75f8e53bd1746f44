// The application-indicator library, loaded at run time so that the program builds and
// links without it. Load once; the library stays loaded for the life of the process
// (it registers GObject types, which cannot be unloaded).
#pragma once

#include <gtk/gtk.h>

#include <span>
#include <string>

#include "shell/base/error.hpp"

namespace shell {

// The library's own types, declared here because its headers are not used at build time.
struct IndicatorHandle;  // AppIndicator, a GObject

enum class IndicatorCategory : int { ApplicationStatus = 0 };
enum class IndicatorStatus : int { Passive = 0, Active = 1 };

struct IndicatorLibrary {
  std::string file;  // the library that answered, e.g. "libayatana-appindicator3.so.1"

  IndicatorHandle* (*new_with_path)(const gchar* id, const gchar* icon_name, int category,
                                    const gchar* icon_theme_path) = nullptr;
  void (*set_status)(IndicatorHandle*, int status) = nullptr;
  void (*set_menu)(IndicatorHandle*, GtkMenu* menu) = nullptr;
  void (*set_icon_full)(IndicatorHandle*, const gchar* icon_name, const gchar* icon_desc) = nullptr;
  void (*set_icon_theme_path)(IndicatorHandle*, const gchar* icon_theme_path) = nullptr;
  void (*set_label)(IndicatorHandle*, const gchar* label, const gchar* guide) = nullptr;
  void (*set_title)(IndicatorHandle*, const gchar* title) = nullptr;
};

// The files tried in order: Ayatana's library, then the older Canonical one.
inline constexpr const char* INDICATOR_LIBRARY_FILES[] = {"libayatana-appindicator3.so.1", "libappindicator3.so.1"};

// Loads the first of `files` that opens and has every function; the error names each try.
// Any thread; each call opens anew (use indicator_library() for the shared one).
Result<IndicatorLibrary> load_indicator_library(std::span<const char* const> files);

// The process-wide library, loaded on first use from INDICATOR_LIBRARY_FILES; a failure
// is remembered and answered again. Any thread.
const Result<IndicatorLibrary>& indicator_library();

}  // namespace shell
