// qelm-embed-bytes --input FILE --output FILE.cpp --function NS::name [--include HEADER]
// The file's bytes as `std::span<const std::uint8_t> NS::name()` over static data.
#include <cstdio>
#include <string>
#include <string_view>

#include "cpp_source_writer.hpp"

int main(int argc, char** argv) {
  std::string input, output, function, include;
  // Counting the program name, complete option-value pairs make argc odd, so an even argc means an
  // option lacks its value.
  bool bad = argc % 2 == 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--input") input = argv[i + 1];
    else if (option == "--output") output = argv[i + 1];
    else if (option == "--function") function = argv[i + 1];
    else if (option == "--include") include = argv[i + 1];
    else bad = true;
  }
  if (bad || input.empty() || output.empty() || function.empty()) {
    std::fprintf(stderr, "usage: qelm-embed-bytes --input FILE --output FILE.cpp --function NS::name [--include HEADER]\n");
    return 2;
  }
  auto name = shell::gen::parse_qualified_name(function);
  // A bad name is carried into the bytes' error, so one check reports either failure.
  auto bytes = name ? shell::gen::read_file(input) : shell::Result<std::vector<std::uint8_t>>(std::unexpected(name.error()));
  if (!bytes) {
    std::fprintf(stderr, "qelm-embed-bytes: %s\n", bytes.error().message.c_str());
    return 1;
  }
  // Only the file name, not the path, goes into the generated header comment.
  const std::string what = std::filesystem::path(input).filename().string();
  auto written = shell::gen::write_file(output, shell::gen::byte_span_function_source(*bytes, *name, include, what));
  if (!written) {
    std::fprintf(stderr, "qelm-embed-bytes: %s\n", written.error().message.c_str());
    return 1;
  }
  return 0;
}
