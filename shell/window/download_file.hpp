// Where a page's download is saved: the desktop's download folder, under the server's name,
// never over a file that is already there. Plain code: any thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "shell/base/error.hpp"

namespace shell {

// The desktop's download folder (XDG DOWNLOAD). GLib answers the home folder itself when
// none is set; downloads then go to "Downloads" inside it, not loose into the home folder.
std::filesystem::path download_folder();
std::filesystem::path download_folder(std::string_view xdg_download, std::string_view home);

// The server's suggested name as one file name in the folder: separators become "_", and a
// name that is empty, "." or ".." becomes "download".
std::string flatten_file_name(std::string_view suggested);

// "report.csv" numbered 2 is "report (2).csv", as browsers name a second copy; the extension
// is what follows the last dot that does not begin the name.
std::string numbered_file_name(std::string_view name, unsigned number);

// A file this program made, known by its identity so that a later removal touches only it.
struct ClaimedFile {
  std::filesystem::path path;
  dev_t device = 0;
  ino_t inode = 0;
};

// Creates `folder` when missing, then a new empty file in it under `name` or the first free
// numbered name. Each name is taken with O_CREAT|O_EXCL, so a file that appears meanwhile
// is skipped, never opened.
Result<ClaimedFile> claim_free_file(const std::filesystem::path& folder, std::string_view name);

// Removes the claimed file if that path still holds it; anything else there is left alone.
void remove_claimed_file(const ClaimedFile& file);

}  // namespace shell
