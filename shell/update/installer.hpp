// Installs a verified update over the running program. Blocking (file I/O,
// package tools, password dialogs); call from a worker thread.
#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "shell/base/error.hpp"
#include "shell/update/administrator_run.hpp"
#include "shell/update/minisign.hpp"
#include "shell/update/package_kind.hpp"
#include "shell/update/process_runner.hpp"

namespace shell::update {

// Replace the AppImage file (with the download itself, or with the AppImage
// inside a downloaded .tar.gz).
struct ReplaceAppImage {
  std::filesystem::path target;
  bool from_tar_gz = false;
};

// Once the package file's own fields say it is `package_name` at `version`, run
// `tool` followed by the file's path with administrator rights (see run_as_administrator).
struct RunPackageTool {
  std::vector<std::string> tool;  // {"dpkg", "-i"} or {"rpm", "-U"}
  PackageKind kind = PackageKind::Unknown;
  std::string package_name;  // this program's package
  std::string version;       // the offered version's text
};

using InstallPlan = std::variant<ReplaceAppImage, RunPackageTool>;

// What installing `package`, offered as `version`, means for this installation (an
// AppImage's first bytes tell a .tar.gz).
Result<InstallPlan> plan_install(const Installation& installation, const VerifiedPackage& package,
                                 std::string_view version);

struct InstallOptions {
  // Where the download's private temp dir goes; empty = $TMPDIR or /tmp.
  std::filesystem::path temp_base;
  Privilege privilege = current_privilege();  // of the process that runs the package tool
};

// Carries out a plan. Taking a VerifiedPackage is what keeps unchecked bytes
// from ever being installed.
Result<void> execute_install(const InstallPlan& plan, const VerifiedPackage& package, ProcessRunner& runner,
                             const InstallOptions& options = {});

// plan_install, then execute_install.
Result<void> install_update(const VerifiedPackage& package, std::string_view version, const Installation& installation,
                            ProcessRunner& runner, const InstallOptions& options = {});

// Atomically puts `bytes` in place of the file at `target` (symlinks
// followed): a temporary file beside it, synced, given the old file's
// permission bits plus execute wherever reading is allowed (never set-id
// bits), renamed over it, and the directory synced.
Result<void> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);
// The same with the bytes of the file at `source`, copied without a buffer of their size.
Result<void> replace_file_atomically_from(const std::filesystem::path& target, const std::filesystem::path& source);

}  // namespace shell::update
