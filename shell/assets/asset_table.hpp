// The table of embedded front-end files, fixed when the program is built. Every span refers to
// static data of the program that is never freed or changed: safe to read from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "shell/assets/perfect_hash_map.hpp"

namespace shell {

struct AssetEntry {
  std::string_view key;               // "/" + path relative to the front-end directory
  std::span<const std::uint8_t> data;  // one complete Brotli stream of the file's content
};

// Content-security-policy source hashes of one HTML file.
struct CspHashesEntry {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

struct AssetTable {
  PerfectHashMap<AssetEntry> files;
  std::span<const std::string_view> global_csp_hashes;  // apply to every HTML file
  PerfectHashMap<CspHashesEntry> html_csp_hashes;
};

}  // namespace shell
