#include "shell/update/private_temp_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/update/file_io.hpp"

namespace shell::update {

namespace fs = std::filesystem;

Result<PrivateTempFile> PrivateTempFile::create(std::string_view bytes, std::string_view suffix, const fs::path& base) {
  fs::path root = base;
  if (root.empty()) {
    const char* tmpdir = std::getenv("TMPDIR");
    root = (tmpdir && tmpdir[0] == '/') ? fs::path(tmpdir) : fs::path("/tmp");
  }
  std::string pattern = (root / "qelm-update-XXXXXX").string();
  if (!::mkdtemp(pattern.data()))  // mkdtemp makes it 0700
    return fail("cannot make a temporary directory for the update: " + std::string(std::strerror(errno)));
  fs::path directory(pattern);
  fs::path file = directory / ("package" + std::string(suffix));
  PrivateTempFile result(directory, file);  // cleans up on every early return below

  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot make a temporary file for the update: " + std::string(std::strerror(errno)));
  auto written = write_all_and_sync(fd, bytes);
  const bool closed = ::close(fd) == 0;
  if (!written) return std::unexpected(written.error());
  if (!closed) return fail("cannot write the update: " + std::string(std::strerror(errno)));
  return result;
}

PrivateTempFile::PrivateTempFile(PrivateTempFile&& other) noexcept
    : directory_(std::move(other.directory_)), file_(std::move(other.file_)) {
  other.directory_.clear();
  other.file_.clear();
}

PrivateTempFile::~PrivateTempFile() {
  if (!file_.empty()) ::unlink(file_.c_str());
  if (!directory_.empty()) ::rmdir(directory_.c_str());
}

}  // namespace shell::update
