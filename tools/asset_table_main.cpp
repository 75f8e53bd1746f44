// qelm-asset-table --input DIR --output FILE.cpp --function NS::name [--include HEADER]
//                  [--replace MARKER=VALUE]...
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "asset_table_generator.hpp"

namespace {

// Command-line mistakes exit with 2, while failures of the generator steps below exit with 1
// through failed().
int usage(const char* message) {
  std::fprintf(stderr, "qelm-asset-table: %s\n"
               "usage: qelm-asset-table --input DIR --output FILE.cpp --function NS::name"
               " [--include HEADER] [--replace MARKER=VALUE]...\n", message);
  return 2;
}

int failed(const shell::Error& error) {
  std::fprintf(stderr, "qelm-asset-table: %s\n", error.message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output, function, include;
  std::vector<shell::gen::Replacement> replacements;
  // Every option takes a value, so each pass consumes a pair. An option in last place, with no
  // value after it, is a usage error.
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) return usage("missing value after an option");
    const char* value = argv[++i];
    if (option == "--input") input = value;
    else if (option == "--output") output = value;
    else if (option == "--function") function = value;
    else if (option == "--include") include = value;
    else if (option == "--replace") {
      auto replacement = shell::gen::parse_replacement(value);
      if (!replacement) return failed(replacement.error());
      replacements.push_back(std::move(*replacement));
    } else {
      return usage("unknown option");
    }
  }
  if (input.empty() || output.empty() || function.empty()) return usage("--input, --output and --function are required");

  // Each step stops at the first failure, and the output is written only once the whole source
  // exists. Writing goes through a temporary file and a rename.
  auto name = shell::gen::parse_qualified_name(function);
  if (!name) return failed(name.error());
  auto files = shell::gen::read_asset_files(input, replacements);
  if (!files) return failed(files.error());
  auto source = shell::gen::asset_table_source(*files, *name, include);
  if (!source) return failed(source.error());
  auto written = shell::gen::write_file(output, *source);
  if (!written) return failed(written.error());
  return 0;
}
