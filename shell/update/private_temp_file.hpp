// A file only this user can read, in a fresh directory only this user can
// enter; both removed when the object goes away. Blocking file I/O.
#pragma once

#include <filesystem>
#include <string_view>

#include "shell/base/error.hpp"

namespace shell::update {

class PrivateTempFile {
 public:
  // Makes "<base>/qelm-update-XXXXXX/" (0700) holding "package<suffix>" (0600)
  // with `bytes`, synced to disk. `base` empty: $TMPDIR when absolute, else /tmp.
  static Result<PrivateTempFile> create(std::string_view bytes, std::string_view suffix,
                                        const std::filesystem::path& base = {});

  PrivateTempFile(PrivateTempFile&& other) noexcept;
  PrivateTempFile& operator=(PrivateTempFile&&) = delete;
  PrivateTempFile(const PrivateTempFile&) = delete;
  PrivateTempFile& operator=(const PrivateTempFile&) = delete;
  ~PrivateTempFile();

  const std::filesystem::path& path() const noexcept { return file_; }
  const std::filesystem::path& directory() const noexcept { return directory_; }

 private:
  PrivateTempFile(std::filesystem::path directory, std::filesystem::path file)
      : directory_(std::move(directory)), file_(std::move(file)) {}
  std::filesystem::path directory_;
  std::filesystem::path file_;
};

}  // namespace shell::update
