/*
 * Creates the update's download file inside a fresh private directory, lets it be written and then
 * synced, and removes both when the object is destroyed. The object records both paths before the
 * file is opened, so every failure after mkdtemp still cleans up through the destructor.
 */
#include "shell/update/private_temp_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "shell/base/errno_text.hpp"
#include "shell/update/file_io.hpp"

namespace shell::update {

namespace fs = std::filesystem;

Result<PrivateTempFile> PrivateTempFile::open_for_writing(std::string_view suffix, const fs::path& base) {
  fs::path root = base;
  if (root.empty()) {
    const char* tmpdir = std::getenv("TMPDIR");
    // A relative $TMPDIR is ignored and /tmp is used instead.
    root = (tmpdir && tmpdir[0] == '/') ? fs::path(tmpdir) : fs::path("/tmp");
  }
  std::string pattern = (root / "qelm-update-XXXXXX").string();
  if (!::mkdtemp(pattern.data()))  // mkdtemp makes it 0700
    return fail("cannot make a temporary directory for the update: " + errno_text());
  fs::path directory(pattern);
  fs::path file = directory / ("package" + std::string(suffix));
  PrivateTempFile result(directory, file);  // cleans up on every early return below

  // O_EXCL and O_NOFOLLOW refuse an existing file or a symlink at that name.
  result.fd_.reset(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!result.fd_) return fail("cannot make a temporary file for the update: " + errno_text());
  return result;
}

Result<PrivateTempFile> PrivateTempFile::create(std::string_view bytes, std::string_view suffix, const fs::path& base) {
  auto file = open_for_writing(suffix, base);
  if (!file) return std::unexpected(file.error());
  if (auto appended = file->append(bytes); !appended) return std::unexpected(appended.error());
  if (auto finished = file->finish(); !finished) return std::unexpected(finished.error());
  return file;
}

Result<void> PrivateTempFile::append(std::string_view bytes) {
  if (!fd_) return fail("cannot write the update: its file is closed");
  return write_update(fd_.get(), bytes);
}

Result<void> PrivateTempFile::finish() {
  if (!fd_) return fail("cannot write the update: its file is closed");
  auto synced = sync_to_disk(fd_.get());
  // The close is attempted even when the sync failed; a sync error is reported ahead of a close
  // error.
  const bool closed = fd_.close();
  if (!synced) return synced;
  if (!closed) return fail("cannot write the update: " + errno_text());
  return {};
}

PrivateTempFile::PrivateTempFile(PrivateTempFile&& other) noexcept
    : directory_(std::move(other.directory_)), file_(std::move(other.file_)), fd_(std::move(other.fd_)) {
  // Cleared so that the moved-from object's destructor removes nothing.
  other.directory_.clear();
  other.file_.clear();
}

PrivateTempFile::~PrivateTempFile() {
  fd_.reset();
  // The file goes before the directory because rmdir only removes an empty directory. After an
  // early failure the file may not exist, and unlink then simply fails.
  if (!file_.empty()) ::unlink(file_.c_str());
  if (!directory_.empty()) ::rmdir(directory_.c_str());
}

}  // namespace shell::update
