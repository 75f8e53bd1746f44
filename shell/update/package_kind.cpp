#include "shell/update/package_kind.hpp"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "shell/update/process_runner.hpp"

namespace shell::update {
namespace {

namespace fs = std::filesystem;

fs::path resolved(const fs::path& path) {
  std::error_code error;
  auto result = fs::weakly_canonical(path, error);
  return error ? path : result;
}

bool list_names(const fs::path& list, const fs::path& executable) {
  std::ifstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() != '/') continue;
    // Compare resolved paths: with a merged /usr, "/bin/x" in the list is "/usr/bin/x" on disk.
    if (line == executable.native() || resolved(line) == executable) return true;
  }
  return false;
}

bool owned_by_deb(const InstallationProbe& probe, const fs::path& executable) {
  if (probe.package_name.empty()) return false;
  std::error_code error;
  const fs::path plain = probe.dpkg_info_dir / (probe.package_name + ".list");
  if (fs::is_regular_file(plain, error) && list_names(plain, executable)) return true;
  // Multi-arch packages keep their list as "<name>:<arch>.list".
  const std::string prefix = probe.package_name + ":";
  for (fs::directory_iterator it(probe.dpkg_info_dir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(".list") && list_names(it->path(), executable)) return true;
  }
  return false;
}

bool owned_by_rpm(const InstallationProbe& probe, const fs::path& executable) {
  if (!probe.runner) return false;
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
  InstallationProbe probe;
  probe.getenv = [](const char* name) -> std::optional<std::string> {
    if (const char* value = std::getenv(name)) return std::string(value);
    return std::nullopt;
  };
  std::error_code error;
  probe.executable = fs::read_symlink("/proc/self/exe", error);
  probe.package_name = std::move(package_name);
  probe.runner = runner;
  return probe;
}

Installation detect_installation(const InstallationProbe& probe) {
  if (probe.getenv) {
    if (auto appimage = probe.getenv("APPIMAGE"); appimage && !appimage->empty())
      return {PackageKind::AppImage, fs::path(*appimage)};
  }
  if (probe.executable.empty()) return {};
  const fs::path executable = resolved(probe.executable);
  if (owned_by_deb(probe, executable)) return {PackageKind::Deb, {}};
  if (owned_by_rpm(probe, executable)) return {PackageKind::Rpm, {}};
  return {};
}

}  // namespace shell::update
