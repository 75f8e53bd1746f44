// qelm-png-rgba --input FILE.png --width W --height H --output FILE.cpp --function NS::name
//               [--include HEADER]
// Decodes the PNG (gdk-pixbuf) into W x H x 4 bytes of straight-alpha RGBA, rows top to bottom,
// as `std::span<const std::uint8_t> NS::name()`. Any other size is an error.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cpp_source_writer.hpp"

namespace {

// Used as the unique_ptr deleter, it releases the pixbuf on every return path below.
struct ObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, ObjectUnref>;

shell::Result<std::vector<std::uint8_t>> decode_rgba(const std::string& path, int width, int height) {
  GError* error = nullptr;
  Pixbuf pixbuf(gdk_pixbuf_new_from_file(path.c_str(), &error));
  if (!pixbuf) {
    // The error may be unset even when no pixbuf comes back, hence the fallback text.
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return shell::fail("cannot decode " + path + ": " + message);
  }
  // The old pixbuf is read to build the copy with alpha before reset releases it. FALSE means no
  // colour becomes transparent, so the added alpha is opaque.
  if (!gdk_pixbuf_get_has_alpha(pixbuf.get())) pixbuf.reset(gdk_pixbuf_add_alpha(pixbuf.get(), FALSE, 0, 0, 0));
  // The added-alpha copy can come back null, and other formats are refused, so the copy below may
  // assume 4 bytes of 8 bits per pixel.
  if (!pixbuf || gdk_pixbuf_get_n_channels(pixbuf.get()) != 4 || gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8) {
    return shell::fail(path + ": not convertible to 8-bit RGBA");
  }
  if (gdk_pixbuf_get_width(pixbuf.get()) != width || gdk_pixbuf_get_height(pixbuf.get()) != height) {
    return shell::fail(path + ": expected " + std::to_string(width) + "x" + std::to_string(height) + ", found " +
                       std::to_string(gdk_pixbuf_get_width(pixbuf.get())) + "x" +
                       std::to_string(gdk_pixbuf_get_height(pixbuf.get())));
  }
  // Rows may be padded past width × 4 bytes, so each row is copied on its own. For example, width
  // 3 copies 12 bytes even if the stride is 16.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  std::vector<std::uint8_t> rgba;
  rgba.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    rgba.insert(rgba.end(), row, row + static_cast<std::ptrdiff_t>(width) * 4);
  }
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output, function, include;
  int width = 0, height = 0;
  // As in the other tools, an even argc means an option lacks its value.
  bool bad = argc % 2 == 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--input") input = argv[i + 1];
    else if (option == "--output") output = argv[i + 1];
    else if (option == "--function") function = argv[i + 1];
    else if (option == "--include") include = argv[i + 1];
    else if (option == "--width") width = std::atoi(argv[i + 1]);
    else if (option == "--height") height = std::atoi(argv[i + 1]);
    else bad = true;
  }
  if (bad || input.empty() || output.empty() || function.empty() || width <= 0 || height <= 0) {
    std::fprintf(stderr, "usage: qelm-png-rgba --input FILE.png --width W --height H --output FILE.cpp"
                 " --function NS::name [--include HEADER]\n");
    return 2;
  }
  auto name = shell::gen::parse_qualified_name(function);
  if (!name) {
    std::fprintf(stderr, "qelm-png-rgba: %s\n", name.error().message.c_str());
    return 1;
  }
  auto rgba = decode_rgba(input, width, height);
  if (!rgba) {
    std::fprintf(stderr, "qelm-png-rgba: %s\n", rgba.error().message.c_str());
    return 1;
  }
  // The tag marks the output as decoded pixels rather than the PNG's own bytes.
  const std::string what = std::filesystem::path(input).filename().string() + " (raw RGBA)";
  auto written = shell::gen::write_file(output, shell::gen::byte_span_function_source(*rgba, *name, include, what));
  if (!written) {
    std::fprintf(stderr, "qelm-png-rgba: %s\n", written.error().message.c_str());
    return 1;
  }
  return 0;
}
