// The asset-table generator's core: front-end files in, C++ source of an AssetTable out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cpp_source_writer.hpp"
#include "shell/base/error.hpp"

namespace shell::gen {

struct AssetFile {
  std::string key;                 // "/" + path relative to the directory, "/" separated
  std::vector<std::uint8_t> bytes;  // content, after replacements
};

struct Replacement {
  std::string marker;
  std::string value;
};

// "MARKER=VALUE" (the first "=" splits; the marker must not be empty).
Result<Replacement> parse_replacement(std::string_view text);

// Every regular file below the directory, sorted by key, with each replacement applied to
// every occurrence of its marker. Fails when a marker occurs in no file: a renamed marker
// must not silently ship the placeholder text.
Result<std::vector<AssetFile>> read_asset_files(const std::filesystem::path& directory,
                                                const std::vector<Replacement>& replacements);

// Brotli at its best quality (11), the standard's largest window.
Result<std::vector<std::uint8_t>> compress_brotli(std::span<const std::uint8_t> bytes);

// A source defining `const shell::AssetTable& <function>()` over the files.
Result<std::string> asset_table_source(const std::vector<AssetFile>& files, const QualifiedName& function,
                                       std::string_view include);

}  // namespace shell::gen
