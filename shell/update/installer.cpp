/*
 * Turns a verified package, and the installation it updates, into a plan and then carries it out.
 * An AppImage plan replaces the AppImage file by writing a temporary file beside it and renaming
 * it into place, unpacking the AppImage from a tar.gz first when the package starts with the gzip
 * magic. A deb or rpm plan checks the package's fields and then runs dpkg or rpm with
 * administrator rights. install_update is plan_install followed by execute_install.
 */
#include "shell/update/installer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "shell/base/errno_text.hpp"
#include "shell/base/unique_fd.hpp"
#include "shell/update/administrator_run.hpp"
#include "shell/update/appimage_archive.hpp"
#include "shell/update/file_io.hpp"
#include "shell/update/package_fields.hpp"

namespace shell::update {

namespace fs = std::filesystem;

Result<InstallPlan> plan_install(const Installation& installation, const VerifiedPackage& package,
                                 std::string_view version) {
  // Unknown leaves the switch and reaches the failure below.
  switch (installation.kind) {
    case PackageKind::AppImage: {
      if (installation.appimage.empty()) return fail("the AppImage to replace is not known");
      // A gzip magic means the AppImage comes packed in a tar.gz.
      auto start = read_start(package.path(), 2);
      if (!start) return std::unexpected(start.error());
      return ReplaceAppImage{installation.appimage, looks_gzip(*start)};
    }
    // The package file's path is appended when the plan is carried out, giving dpkg -i <path>.
    case PackageKind::Deb: return RunPackageTool{{"dpkg", "-i"}, installation.kind, installation.package_name, std::string(version)};
    case PackageKind::Rpm: return RunPackageTool{{"rpm", "-U"}, installation.kind, installation.package_name, std::string(version)};
    case PackageKind::Unknown: break;
  }
  return fail("this program was not installed from an AppImage, deb or rpm package, so it cannot update itself");
}

namespace {

// Puts what `write` writes to the new file's descriptor in place of `target`.
Result<void> replace_file_with(const fs::path& target, const std::function<Result<void>(int fd)>& write) {
  std::error_code error;
  // Resolving symlinks makes the real file the one replaced, so a link to it keeps working. The
  // call also fails when the target is missing.
  const fs::path real = fs::canonical(target, error);
  if (error) return fail("cannot find `" + target.string() + "`: " + error.message());
  struct stat old {};
  if (::stat(real.c_str(), &old) != 0) return fail("cannot read `" + real.string() + "`: " + errno_text());
  if (!S_ISREG(old.st_mode)) return fail("`" + real.string() + "` is not a regular file");

  // The temporary file sits in the same directory, so the rename below stays within one file
  // system: /opt/App.AppImage gives /opt/.App.AppImage.update-XXXXXX, with the X's filled in by
  // mkostemp.
  std::string temp = (real.parent_path() / ("." + real.filename().string() + ".update-XXXXXX")).string();
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) return fail("cannot write beside `" + real.string() + "`: " + errno_text());
  // Unlinks the temporary file on every early return; it refers to temp, which mkostemp has
  // already rewritten.
  struct Cleanup {
    const std::string& path;
    bool armed = true;
    ~Cleanup() {
      if (armed) ::unlink(path.c_str());
    }
  } cleanup{temp};

  // Keeps the old file's permission bits, makes the file executable by its owner, and by group and
  // others where they can read it: 0644 becomes 0755, and 0600 becomes 0700.
  mode_t mode = old.st_mode & 0777;
  mode |= S_IXUSR;
  if (mode & S_IRGRP) mode |= S_IXGRP;
  if (mode & S_IROTH) mode |= S_IXOTH;
  auto written = write(fd.get());
  if (written) written = sync_to_disk(fd.get());
  const bool chmodded = written && ::fchmod(fd.get(), mode) == 0;
  // errno is saved before the close on the next line can change it. A failed write is reported
  // ahead of a failed chmod.
  const int chmod_errno = errno;
  fd.reset();
  if (!written) return std::unexpected(written.error());
  if (!chmodded) return fail("cannot set the mode of the new AppImage: " + errno_text(chmod_errno));

  // rename replaces the file in one step, so it is either the old file or the complete new one,
  // never a partial copy.
  if (::rename(temp.c_str(), real.c_str()) != 0)
    return fail("cannot put the new AppImage in place: " + errno_text());
  cleanup.armed = false;
  // Make the rename itself durable.
  if (const UniqueFd dir(::open(real.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
    ::fsync(dir.get());
  return {};
}

}  // namespace

Result<void> replace_file_atomically(const fs::path& target, std::string_view bytes) {
  return replace_file_with(target, [&](int fd) { return write_update(fd, bytes); });
}

Result<void> replace_file_atomically_from(const fs::path& target, const fs::path& source) {
  return replace_file_with(target, [&](int fd) { return copy_file_to(source, fd); });
}

Result<void> execute_install(const InstallPlan& plan, const VerifiedPackage& package, ProcessRunner& runner,
                             const InstallOptions& options) {
  if (const auto* appimage = std::get_if<ReplaceAppImage>(&plan)) {
    // A plain AppImage is copied file to file, without reading it into memory.
    if (!appimage->from_tar_gz) return replace_file_atomically_from(appimage->target, package.path());
    // The mapped archive is unpacked completely in memory, up to kMaxUnpackedArchive.
    auto archive = MappedFile::open(package.path());
    if (!archive) return std::unexpected(archive.error());
    auto inner = appimage_from_tar_gz(archive->bytes());
    if (!inner) return std::unexpected(inner.error());
    return replace_file_atomically(appimage->target, *inner);
  }
  const auto& tool = std::get<RunPackageTool>(plan);
  // The package's fields are checked before any privilege prompt or tool run.
  if (auto checked = check_package_file(tool.kind, package.path(), tool.package_name, tool.version, runner); !checked)
    return checked;
  Command command = tool.tool;
  command.push_back(package.path().string());
  return run_as_administrator(command, runner, options.privilege);
}

Result<void> install_update(const VerifiedPackage& package, std::string_view version, const Installation& installation,
                            ProcessRunner& runner, const InstallOptions& options) {
  auto plan = plan_install(installation, package, version);
  if (!plan) return std::unexpected(plan.error());
  return execute_install(*plan, package, runner, options);
}

}  // namespace shell::update
