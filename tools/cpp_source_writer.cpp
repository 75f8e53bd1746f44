#include "cpp_source_writer.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace shell::gen {

std::string cpp_string_literal(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7f && c != '?') {  // '?' avoids trigraph look-alikes
      out += c;
    } else {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", byte);
      out += octal;
    }
  }
  return out + "\"";
}

std::string cpp_byte_list(std::span<const std::uint8_t> bytes) {
  std::string out = "{";
  char hex[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out += "\n   ";
    std::snprintf(hex, sizeof hex, " 0x%02x,", bytes[i]);
    out += hex;
  }
  return out + "\n}";
}

Result<QualifiedName> parse_qualified_name(std::string_view text) {
  auto is_identifier = [](std::string_view part) {
    if (part.empty() || (part[0] >= '0' && part[0] <= '9')) return false;
    for (char c : part) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
  };
  QualifiedName result;
  const std::size_t split = text.rfind("::");
  result.name = std::string(split == std::string_view::npos ? text : text.substr(split + 2));
  if (split != std::string_view::npos) result.name_space = std::string(text.substr(0, split));
  if (!is_identifier(result.name)) return fail("not a C++ name: " + std::string(text));
  std::string_view rest = result.name_space;
  while (!rest.empty()) {
    const std::size_t next = rest.find("::");
    if (!is_identifier(rest.substr(0, next))) return fail("not a C++ name: " + std::string(text));
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 2);
  }
  return result;
}

std::string byte_span_function_source(std::span<const std::uint8_t> bytes, const QualifiedName& function,
                                      std::string_view include, std::string_view what) {
  std::string out = "// Generated from " + std::string(what) + "; do not edit.\n";
  if (!include.empty()) out += "#include \"" + std::string(include) + "\"\n\n";
  out += "#include <cstdint>\n#include <span>\n\n";
  if (!function.name_space.empty()) out += "namespace " + function.name_space + " {\n\n";
  out += "std::span<const std::uint8_t> " + function.name + "() {\n";
  if (bytes.empty()) {
    out += "  return {};\n";
  } else {
    out += "  static constexpr std::uint8_t bytes[] = " + cpp_byte_list(bytes) + ";\n  return bytes;\n";
  }
  out += "}\n";
  if (!function.name_space.empty()) out += "\n}  // namespace " + function.name_space + "\n";
  return out;
}

Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open " + path.string());
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("cannot read " + path.string());
  return bytes;
}

Result<void> write_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) return fail("cannot write " + temporary.string());
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) return fail("cannot rename " + temporary.string() + ": " + error.message());
  return {};
}

}  // namespace shell::gen
