#include "shell/update/package_kind.hpp"

#include <mutex>
#include <system_error>
#include <vector>

#include "shell/update/process_runner.hpp"
#include "shell/update/text_lines.hpp"

namespace shell::update {
namespace {

namespace fs = std::filesystem;

fs::path resolved(const fs::path& path) {
  std::error_code error;
  auto result = fs::weakly_canonical(path, error);
  return error ? path : result;
}

// dpkg-query takes a pattern: a name is matched literally once its wildcards are escaped.
std::string literal_pattern(const std::string& name) {
  std::string pattern;
  for (char c : name) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// Whether `owners` ("pkg-a, pkg-b:amd64") names `package`; multi-arch ones carry ":<arch>".
bool names_package(std::string_view owners, std::string_view package) {
  while (!owners.empty()) {
    const auto comma = owners.find(", ");
    const std::string_view owner = owners.substr(0, comma);
    owners.remove_prefix(comma == std::string_view::npos ? owners.size() : comma + 2);
    if (owner.substr(0, owner.find(':')) == package) return true;
  }
  return false;
}

// Asks dpkg which packages own a file of the executable's name, and looks for ours among the
// owners of the one that is the executable. A package may list it under another path to the
// same file ("/bin/x" where /bin links to /usr/bin), so listed paths are compared resolved.
bool owned_by_deb(const InstallationProbe& probe, const fs::path& executable) {
  const std::string pattern = "*/" + literal_pattern(executable.filename().string());
  auto outcome = probe.runner->run({"dpkg-query", "-S", pattern}, nullptr, true);
  if (!outcome || !outcome->succeeded()) return false;
  for (const std::string_view line : split_lines(outcome->standard_output.view())) {
    // "<owners>: <path>"; diversion lines ("diversion by ...") name no owner.
    const auto separator = line.find(": ");
    if (line.starts_with("diversion by ") || separator == std::string_view::npos) continue;
    const fs::path listed(line.substr(separator + 2));
    if (names_package(line.substr(0, separator), probe.package_name) &&
        (listed == executable || resolved(listed) == executable))
      return true;
  }
  return false;
}

bool owned_by_rpm(const InstallationProbe& probe, const fs::path& executable) {
  auto outcome = probe.runner->run({"rpm", "-qf", executable.string()}, nullptr, true);
  return outcome && outcome->succeeded();
}

}  // namespace

std::string_view package_kind_text(PackageKind kind) {
  switch (kind) {
    case PackageKind::AppImage: return "appimage";
    case PackageKind::Deb: return "deb";
    case PackageKind::Rpm: return "rpm";
    case PackageKind::Unknown: break;
  }
  return "unknown";
}

InstallationProbe InstallationProbe::for_this_process(std::string package_name, ProcessRunner* runner) {
  return InstallationProbe{this_process(), std::move(package_name), runner};
}

Installation detect_installation(const InstallationProbe& probe) {
  if (!probe.process.appimage.empty()) return {PackageKind::AppImage, probe.process.appimage, {}};
  if (probe.process.executable.empty() || !probe.runner) return {};
  const fs::path executable = resolved(probe.process.executable);
  if (!probe.package_name.empty() && owned_by_deb(probe, executable)) return {PackageKind::Deb, {}, probe.package_name};
  if (owned_by_rpm(probe, executable)) return {PackageKind::Rpm, {}, probe.package_name};
  return {};
}

const Installation& this_installation(std::string_view package_name) {
  static std::once_flag detected;
  static Installation installation;
  std::call_once(detected, [package_name] {
    SpawnProcessRunner runner;
    installation = detect_installation(InstallationProbe::for_this_process(std::string(package_name), &runner));
  });
  return installation;
}

}  // namespace shell::update
