// How this program was installed, which decides how an update is installed.
// Detection runs the package tools (dpkg-query, rpm); call it off the main thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "shell/base/error.hpp"
#include "shell/base/this_process.hpp"

namespace shell::update {

class ProcessRunner;

enum class PackageKind { AppImage, Deb, Rpm, Unknown };

// "appimage", "deb", "rpm"; "unknown" when the kind could not be told, so an
// endpoint's {{bundle_type}} always becomes a word the server can recognise.
std::string_view package_kind_text(PackageKind kind);

struct Installation {
  PackageKind kind = PackageKind::Unknown;
  std::filesystem::path appimage;  // the file to replace; set only for AppImage
  std::string package_name;        // the deb or rpm package that carries the program
};

// Everything detection looks at, so tests can point it elsewhere.
struct InstallationProbe {
  ProcessIdentity process;   // its executable and AppImage
  std::string package_name;  // the name the deb/rpm packages are built under
  ProcessRunner* runner = nullptr;  // runs dpkg-query and rpm; null asks neither

  static InstallationProbe for_this_process(std::string package_name, ProcessRunner* runner);
};

// In this order:
// - AppImage when the process runs from one (APPIMAGE set and not empty: the
//   AppImage runtime sets it to the file it runs from, which is what gets replaced);
// - deb when dpkg-query names `package_name` among the owners of the executable
//   (dpkg's own records are dpkg's business: they are read through its tool);
// - rpm when `rpm -qf <executable>` says the executable belongs to a package;
// - else Unknown.
Installation detect_installation(const InstallationProbe& probe);

// detect_installation for this process, done at the first call and kept for the
// process's life. `package_name` is the application's package name, the same in
// every call. Blocking the first time; any thread.
const Installation& this_installation(std::string_view package_name);

}  // namespace shell::update
