// A private folder of picture files for the tray: the indicator takes icon files, not bytes.
// Plain POSIX; no display needed. Not thread-safe: one owner (the tray, on the main thread).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/base/error.hpp"

namespace shell {

class IconFolder {
 public:
  // Makes a fresh folder, mode 0700, named after `label` (reduced to letters, digits, '-'
  // and '_'), under `parent`; an empty `parent` means XDG_RUNTIME_DIR when it is set to an
  // absolute folder, else /tmp.
  static Result<IconFolder> create(std::string_view label, const std::filesystem::path& parent = {});

  IconFolder(IconFolder&& other) noexcept;
  IconFolder& operator=(IconFolder&& other) noexcept;
  IconFolder(const IconFolder&) = delete;
  IconFolder& operator=(const IconFolder&) = delete;
  ~IconFolder();  // removes the folder and what it holds

  const std::filesystem::path& path() const { return path_; }

  // Writes `bytes` as a new file with a name never used before in this folder (indicators
  // cache pictures by name), mode 0600, and returns the name without its ".png" ending.
  // The previous file stays until `remove_all_but` drops it, so that a host still reading
  // the old name finds it during the switch.
  Result<std::string> write_png(std::span<const std::uint8_t> bytes);

  // Removes every file this folder wrote except the one named `keep` (a name from write_png).
  void remove_all_but(std::string_view keep);

  std::filesystem::path file_of(std::string_view name) const { return path_ / (std::string(name) + ".png"); }

  // Removes the folder and what it holds now; later writes fail.
  void remove() noexcept;

 private:
  explicit IconFolder(std::filesystem::path path, std::string stem) : path_(std::move(path)), stem_(std::move(stem)) {}

  std::filesystem::path path_;
  std::string stem_;
  std::uint64_t next_serial_ = 1;
};

// The label reduced to a safe file-name part (letters, digits, '-', '_'; "tray" when nothing is left).
std::string safe_file_label(std::string_view label);

}  // namespace shell
