// Small POSIX helpers shared by the installers. Blocking.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "shell/base/error.hpp"

namespace shell::update {

// Writes all of `bytes` to `fd`; the failure names the update.
Result<void> write_update(int fd, std::string_view bytes);

// Flushes what was written to `fd` to the disk.
Result<void> sync_to_disk(int fd);

// The first `count` bytes of the regular file at `path` (fewer if it is shorter).
Result<std::string> read_start(const std::filesystem::path& path, std::size_t count);

// Reads the file at `path` from start to end, handing each piece to `take`.
Result<void> read_in_pieces(const std::filesystem::path& path, const std::function<void(std::string_view)>& take);

// Copies the whole file at `source` to `fd`, in the kernel where it can.
Result<void> copy_file_to(const std::filesystem::path& source, int fd);

// A regular file mapped read-only, for the few readers that need all of it at
// once: its pages come from the page cache as they are read, and leave it when
// memory is short, so even a large file costs no heap.
class MappedFile {
 public:
  static Result<MappedFile> open(const std::filesystem::path& path);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view bytes() const noexcept { return {static_cast<const char*>(data_), size_}; }

 private:
  MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace shell::update
