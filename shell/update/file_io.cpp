/*
 * Wraps the POSIX calls the installers use to read a downloaded update and write its replacement.
 * Readers that go by the file's size (read_start, MappedFile) open it through open_regular; the
 * others open the path directly. Writes go through write_update. copy_file_to tries the kernel's
 * copy_file_range first and falls back to read_in_pieces with write_update. Each failure is a
 * message that names the update and carries errno's text.
 */
#include "shell/update/file_io.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "shell/base/errno_text.hpp"
#include "shell/base/unique_fd.hpp"
#include "shell/base/write_all.hpp"

namespace shell::update {

namespace {

UniqueFd open_to_read(const std::filesystem::path& path) {
  // O_CLOEXEC keeps the descriptor out of the processes started later, such as the package tools.
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// An open regular file, for the readers that go by its size.
Result<UniqueFd> open_regular(const std::filesystem::path& path, struct stat& info) {
  UniqueFd file = open_to_read(path);
  if (!file) return fail("cannot read the update: " + errno_text());
  if (::fstat(file.get(), &info) != 0) return fail("cannot read the update: " + errno_text());
  if (!S_ISREG(info.st_mode)) return fail("the update is not a regular file");
  return file;
}

}  // namespace

Result<void> write_update(int fd, std::string_view bytes) {
  if (!write_all(fd, bytes)) return fail("cannot write the update: " + errno_text());
  return {};
}

Result<void> sync_to_disk(int fd) {
  if (::fsync(fd) != 0) return fail("cannot sync the update to disk: " + errno_text());
  return {};
}

Result<std::string> read_start(const std::filesystem::path& path, std::size_t count) {
  struct stat info {};
  auto file = open_regular(path, info);
  if (!file) return std::unexpected(file.error());
  std::string start(count, '\0');
  std::size_t got = 0;
  // read may return fewer bytes than asked for, and a zero read means end of file. A 1-byte file
  // asked for 2 bytes therefore gives a 1-byte string.
  while (got < count) {
    const ssize_t n = ::read(file->get(), start.data() + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot read the update: " + errno_text());
    }
    if (n == 0) break;
    got += std::size_t(n);
  }
  start.resize(got);
  return start;
}

Result<void> read_in_pieces(const std::filesystem::path& path, const std::function<void(std::string_view)>& take) {
  const UniqueFd from = open_to_read(path);
  if (!from) return fail("cannot read the update: " + errno_text());
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(from.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot read the update: " + errno_text());
    }
    if (n == 0) return {};
    // Each piece points into the stack buffer and is valid only during the call to take.
    take(std::string_view(buffer, std::size_t(n)));
  }
}

Result<void> copy_file_to(const std::filesystem::path& source, int fd) {
  {
    const UniqueFd from = open_to_read(source);
    if (!from) return fail("cannot read the update: " + errno_text());
    bool copied = false;
    for (;;) {
      // With null offsets both descriptors' positions advance, so each call continues where the
      // last one stopped. The 1 GiB count is only the most one call may copy.
      const ssize_t n = ::copy_file_range(from.get(), nullptr, fd, nullptr, std::size_t(1) << 30, 0);
      if (n == 0) return {};
      if (n > 0) {
        copied = true;
        continue;
      }
      if (errno == EINTR) continue;
      // Not between these two files (another file system on an old kernel, ...):
      // copied by hand below, from the start.
      if (copied || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP))
        return fail("cannot copy the update: " + errno_text());
      break;
    }
  }
  // written starts as success. After the first failed write the remaining pieces are still read
  // but not written, and that first error is returned. A read failure is reported ahead of it.
  Result<void> written;
  auto read = read_in_pieces(source, [&](std::string_view piece) {
    if (written) written = write_update(fd, piece);
  });
  if (!read) return read;
  return written;
}

Result<MappedFile> MappedFile::open(const std::filesystem::path& path) {
  struct stat info {};
  auto file = open_regular(path, info);
  if (!file) return std::unexpected(file.error());
  // mmap refuses a zero length, so an empty file gets an empty view with nothing mapped.
  if (info.st_size == 0) return MappedFile(nullptr, 0);
  // The descriptor closes when open returns; the mapping stays valid after the close.
  void* data = ::mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE, file->get(), 0);
  if (data == MAP_FAILED) return fail("cannot read the update: " + errno_text());
  ::madvise(data, std::size_t(info.st_size), MADV_SEQUENTIAL);
  return MappedFile(data, std::size_t(info.st_size));
}

// The moved-from object holds null, so its destructor unmaps nothing.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile::~MappedFile() {
  if (data_) ::munmap(data_, size_);
}

}  // namespace shell::update
