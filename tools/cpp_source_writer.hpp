// Helpers for the generators that write C++ sources.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/error.hpp"

namespace shell::gen {

// A C++ string literal with the exact bytes (quotes included); non-printable bytes as octal.
std::string cpp_string_literal(std::string_view bytes);

// "{\n  0x..,\n}" with 16 bytes a line; bytes must not be empty (no zero-length arrays).
std::string cpp_byte_list(std::span<const std::uint8_t> bytes);

// "a::b::name" into ("a::b", "name"); fails unless every part is a C++ identifier.
struct QualifiedName {
  std::string name_space;  // empty for the global namespace
  std::string name;
};
Result<QualifiedName> parse_qualified_name(std::string_view text);

// A C++ source defining `std::span<const std::uint8_t> <function>()` over the bytes.
std::string byte_span_function_source(std::span<const std::uint8_t> bytes, const QualifiedName& function,
                                      std::string_view include, std::string_view what);

Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path);
// Writes through a temporary file and a rename, so a failed run leaves no half source behind.
Result<void> write_file(const std::filesystem::path& path, std::string_view content);

}  // namespace shell::gen
