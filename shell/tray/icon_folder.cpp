/*
 * Gives each tray a private folder of PNG files. `create` turns the label into a file-name stem,
 * picks the parent, makes a uniquely named folder with mkdtemp and then sets its mode to 0700.
 * `write_png` adds files named stem-pid-serial, and `remove_all_but` prunes the older ones.
 * `remove` (also run by the destructor and by move assignment) deletes the whole tree and empties
 * `path_`. An empty `path_` marks an object as holding no folder, so later writes fail and cleanup
 * runs at most once.
 */
#include "shell/tray/icon_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "shell/base/errno_text.hpp"
#include "shell/base/unique_fd.hpp"
#include "shell/base/write_all.hpp"

namespace shell {
namespace {

namespace fs = std::filesystem;

// The runtime folder is used only when its value is absolute and names an existing directory; a
// relative, missing or unreadable one falls back to /tmp.
fs::path default_parent() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    std::error_code ignored;
    if (fs::is_directory(runtime, ignored)) return runtime;
  }
  return "/tmp";
}

}  // namespace

std::string safe_file_label(std::string_view label) {
  std::string out;
  for (char c : label) {
    // Other characters are dropped, not replaced: "My App!" gives "MyApp", and "!!!" leaves
    // nothing, so the result is "tray".
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (plain) out.push_back(c);
    // Checked after each kept character, so at most 64 characters are kept, however long the label
    // is.
    if (out.size() == 64) break;
  }
  return out.empty() ? std::string("tray") : out;
}

Result<IconFolder> IconFolder::create(std::string_view label, const fs::path& parent) {
  const std::string stem = safe_file_label(label);
  const fs::path base = parent.empty() ? default_parent() : parent;
  // mkdtemp makes the folder 0700 with a name nobody could have prepared in advance.
  std::string pattern = (base / (stem + "-icons-XXXXXX")).string();
  // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy of
  // the pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    return fail("cannot create the tray's icon folder in " + base.string() + ": " + errno_text());
  }
  fs::path made(buffer.data());
  if (::chmod(made.c_str(), 0700) != 0) {
    // errno is read before rmdir, which could overwrite it; the empty folder is then removed so a
    // failed create leaves nothing behind.
    const std::string text = errno_text();
    ::rmdir(made.c_str());
    return fail("cannot restrict the tray's icon folder: " + text);
  }
  return IconFolder(std::move(made), stem);
}

// The moved-from object gets an empty path, so its destructor leaves the folder alone.
IconFolder::IconFolder(IconFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})), stem_(std::move(other.stem_)), next_serial_(other.next_serial_) {}

IconFolder& IconFolder::operator=(IconFolder&& other) noexcept {
  if (this != &other) {
    // This object's own folder is deleted first, before it takes over the other folder.
    remove();
    path_ = std::exchange(other.path_, {});
    stem_ = std::move(other.stem_);
    next_serial_ = other.next_serial_;
  }
  return *this;
}

IconFolder::~IconFolder() { remove(); }

Result<std::string> IconFolder::write_png(std::span<const std::uint8_t> bytes) {
  if (path_.empty()) return fail("the tray's icon folder is gone");
  // For stem "tray", pid 1234 and the first call, the name is "tray-1234-1" and the file is
  // "tray-1234-1.png". The serial also advances when the write fails, so a name is never tried
  // twice.
  const std::string name = stem_ + "-" + std::to_string(::getpid()) + "-" + std::to_string(next_serial_++);
  const fs::path file = file_of(name);
  // O_EXCL|O_NOFOLLOW: never write through something already placed under that name.
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return fail("cannot write the tray icon " + file.string() + ": " + errno_text());
  const bool written = write_all(fd.get(), bytes);
  // A failed close counts as a failed write, and the partly written file is unlinked.
  const bool closed = fd.close();
  if (!written || !closed) {
    const std::string text = errno_text();
    ::unlink(file.c_str());
    return fail("cannot write the tray icon " + file.string() + ": " + text);
  }
  return name;
}

void IconFolder::remove_all_but(std::string_view keep) {
  if (path_.empty()) return;
  std::error_code error;
  const std::string prefix = stem_ + "-";
  const std::string kept = std::string(keep) + ".png";
  for (fs::directory_iterator it(path_, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // With keep "tray-1234-3", "tray-1234-1.png" is removed and "tray-1234-3.png" stays; files
    // that lack the stem prefix or the ".png" ending are left alone. The loop stops quietly at the
    // first directory error.
    if (name != kept && name.starts_with(prefix) && name.ends_with(".png")) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

void IconFolder::remove() noexcept {
  if (path_.empty()) return;
  std::error_code ignored;
  // Errors are ignored and the path is cleared anyway, so a folder that could not be deleted is
  // not tried again.
  fs::remove_all(path_, ignored);
  path_.clear();
}

}  // namespace shell
