// How this program was installed, which decides how an update is installed.
// Detection reads the file system (and may run `rpm`); call it off the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/base/error.hpp"

namespace shell::update {

class ProcessRunner;

enum class PackageKind { AppImage, Deb, Rpm, Unknown };

// "appimage", "deb", "rpm"; "unknown" when the kind could not be told, so an
// endpoint's {{bundle_type}} always becomes a word the server can recognise.
std::string_view package_kind_text(PackageKind kind);

struct Installation {
  PackageKind kind = PackageKind::Unknown;
  std::filesystem::path appimage;  // the file to replace; set only for AppImage
};

// Everything detection looks at, so tests can point it elsewhere.
struct InstallationProbe {
  // Environment lookup; nullopt when the variable is unset.
  std::function<std::optional<std::string>(const char*)> getenv;
  std::filesystem::path executable;  // the running executable, symlinks resolved
  std::string package_name;          // the name the deb/rpm packages are built under
  std::filesystem::path dpkg_info_dir = "/var/lib/dpkg/info";
  ProcessRunner* runner = nullptr;   // for `rpm -qf`; null skips the rpm test

  // The real environment, /proc/self/exe and the system's dpkg database.
  static InstallationProbe for_this_process(std::string package_name, ProcessRunner* runner);
};

// In this order:
// - AppImage when APPIMAGE is set and not empty (the AppImage runtime sets it
//   to the file it runs from; that file is what gets replaced);
// - deb when dpkg's file list of `package_name` ("<name>.list" or
//   "<name>:<arch>.list" in the dpkg info directory) names the executable.
//   Reading our own package's list is one small file, unlike `dpkg -S`, which
//   scans every list on the system, and needs no marker shipped in the package;
// - rpm when `rpm -qf <executable>` says the executable belongs to a package
//   (the rpm database is binary, so asking rpm is the robust way);
// - else Unknown.
Installation detect_installation(const InstallationProbe& probe);

}  // namespace shell::update
