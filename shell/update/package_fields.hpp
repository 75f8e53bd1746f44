// What a downloaded deb or rpm file says it is, and the check that it is the update that was
// offered: the signature proves who made a file, not which of their packages it is, and the
// package tool runs its scripts as administrator. Reading blocks (it runs the package tool);
// call it from a worker thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/error.hpp"
#include "shell/base/semver.hpp"
#include "shell/update/package_kind.hpp"
#include "shell/update/process_runner.hpp"

namespace shell::update {

struct PackageFields {
  std::string name;
  std::string version;  // in the package system's own form
};

// The command that prints the file's fields as "Package: <name>" and "Version: <version>" lines:
// dpkg-deb for a deb, rpm for an rpm (with its epoch, when it has one, as "<epoch>:").
std::vector<std::string> package_fields_command(PackageKind kind, const std::filesystem::path& file);

// Runs that command and reads both fields; fails when the tool fails or a field is missing.
Result<PackageFields> read_package_fields(PackageKind kind, const std::filesystem::path& file, ProcessRunner& runner);

// `version` as the package systems write it: a pre-release after "~", so that it sorts
// before the release.
std::string package_version_text(const SemanticVersion& version);

// Orders two package versions the way dpkg does: epoch, then the upstream version, then the
// revision, each compared in runs of non-digits and numbers ("~" before everything, even the
// end). rpm orders the plain dotted versions this program is released under the same way.
// Negative, zero or positive.
int compare_package_versions(std::string_view a, std::string_view b);

// Fine only when the file is the package `name` at exactly `version` (the manifest's version
// text), compared as versions.
Result<void> check_package_fields(const PackageFields& found, std::string_view name, std::string_view version);

// read_package_fields, then check_package_fields.
Result<void> check_package_file(PackageKind kind, const std::filesystem::path& file, std::string_view name,
                                std::string_view version, ProcessRunner& runner);

}  // namespace shell::update
