// A file only this user can read, in a fresh directory only this user can
// enter; both removed when the object goes away. Blocking file I/O.
#pragma once

#include <filesystem>
#include <string_view>

#include "shell/base/error.hpp"
#include "shell/base/unique_fd.hpp"

namespace shell::update {

class PrivateTempFile {
 public:
  // Makes "<base>/qelm-update-XXXXXX/" (0700) holding an empty "package<suffix>"
  // (0600), open for append() until finish(). `base` empty: $TMPDIR when
  // absolute, else /tmp.
  static Result<PrivateTempFile> open_for_writing(std::string_view suffix, const std::filesystem::path& base = {});
  // The same, holding `bytes`, finished.
  static Result<PrivateTempFile> create(std::string_view bytes, std::string_view suffix,
                                        const std::filesystem::path& base = {});

  PrivateTempFile(PrivateTempFile&& other) noexcept;
  PrivateTempFile& operator=(PrivateTempFile&&) = delete;
  PrivateTempFile(const PrivateTempFile&) = delete;
  PrivateTempFile& operator=(const PrivateTempFile&) = delete;
  ~PrivateTempFile();

  // Writes all of `bytes` at the end of the file; fails once finished.
  Result<void> append(std::string_view bytes);
  // Syncs the file to disk and closes it for writing.
  Result<void> finish();

  const std::filesystem::path& path() const noexcept { return file_; }
  const std::filesystem::path& directory() const noexcept { return directory_; }

 private:
  PrivateTempFile(std::filesystem::path directory, std::filesystem::path file)
      : directory_(std::move(directory)), file_(std::move(file)) {}
  std::filesystem::path directory_;
  std::filesystem::path file_;
  UniqueFd fd_;  // open for writing until finish()
};

}  // namespace shell::update
