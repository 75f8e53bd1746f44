/*
 * Chooses where a download is saved and claims a file there. download_folder picks the folder,
 * flatten_file_name and numbered_file_name make candidate names, and claim_free_file creates the
 * first free name and records its device and inode. remove_claimed_file later uses that identity,
 * so it deletes only the file that claim_free_file created.
 */
#include "shell/window/download_file.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/base/errno_text.hpp"
#include "shell/base/unique_fd.hpp"

namespace shell {
namespace {

// Far more copies than anyone keeps; past it the download fails rather than loop on.
constexpr unsigned MAX_NUMBER = 9999;

}  // namespace

std::filesystem::path download_folder(std::string_view xdg_download, std::string_view home) {
  // Trailing slashes are dropped before comparing, except for a lone '/', so /home/u/ and /home/u
  // count as the same folder.
  const auto trimmed = [](std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
  };
  if (!xdg_download.empty() && trimmed(xdg_download) != trimmed(home)) return std::filesystem::path(xdg_download);
  return std::filesystem::path(home) / "Downloads";
}

std::filesystem::path download_folder() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return download_folder(xdg ? xdg : "", g_get_home_dir());
}

std::string flatten_file_name(std::string_view suggested) {
  std::string name(suggested);
  for (char& c : name)
    if (c == '/' || c == '\\') c = '_';
  // "." and ".." would name the folder itself or its parent.
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

std::string numbered_file_name(std::string_view name, unsigned number) {
  std::size_t dot = name.rfind('.');
  // A leading dot is not an extension: .bashrc numbered 2 is .bashrc (2), while archive.tar.gz
  // becomes archive.tar (2).gz.
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  return std::string(name.substr(0, dot)) + " (" + std::to_string(number) + ")" + std::string(name.substr(dot));
}

Result<ClaimedFile> claim_free_file(const std::filesystem::path& folder, std::string_view name) {
  if (g_mkdir_with_parents(folder.c_str(), 0777) != 0)
    return fail("cannot create the download folder " + folder.string() + ": " + errno_text());
  // Number 0 tries the plain name; only EEXIST moves on to the next number.
  for (unsigned number = 0; number <= MAX_NUMBER; ++number) {
    std::filesystem::path path = folder / (number == 0 ? std::string(name) : numbered_file_name(name, number));
    // O_NOFOLLOW refuses a symbolic link as the last path component.
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd) {
      if (errno == EEXIST) continue;
      return fail("cannot create " + path.string() + ": " + errno_text());
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fail("cannot read back " + path.string() + ": " + errno_text());
    return ClaimedFile{std::move(path), info.st_dev, info.st_ino};
  }
  return fail("no free name for " + std::string(name) + " in " + folder.string());
}

void remove_claimed_file(const ClaimedFile& file) {
  struct stat info {};
  // lstat keeps a symbolic link placed at the path from being followed; a missing path leaves
  // nothing to do.
  if (::lstat(file.path.c_str(), &info) != 0) return;
  if (info.st_dev == file.device && info.st_ino == file.inode) ::unlink(file.path.c_str());
}

}  // namespace shell
