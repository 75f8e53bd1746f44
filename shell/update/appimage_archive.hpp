// Takes the AppImage out of a downloaded .tar.gz, in memory. Pure; any thread.
// Member names are only looked at, never used as paths.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/base/error.hpp"

namespace shell::update {

// Largest decompressed archive accepted (a guard against gzip bombs).
inline constexpr std::size_t kMaxUnpackedArchive = std::size_t{1} << 30;

// True when the bytes start with the gzip magic.
bool looks_gzip(std::string_view bytes);

// Inflates gzip data (several concatenated members too), refusing more than `limit` bytes.
Result<std::string> gunzip(std::string_view compressed, std::size_t limit = kMaxUnpackedArchive);

// From an (uncompressed) tar archive in ustar, GNU or pax form: the bytes of
// the first regular file whose name ends in ".AppImage", or else of the only
// regular file. Headers with bad checksums or members running past the end
// are refused.
Result<std::string> appimage_from_tar(std::string_view tar);

// gunzip, then appimage_from_tar.
Result<std::string> appimage_from_tar_gz(std::string_view compressed);

}  // namespace shell::update
