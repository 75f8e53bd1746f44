#include "shell/page_api/image_codec.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <memory>
#include <string>

namespace shell::page_api {
namespace {

struct LoaderDeleter {
  void operator()(GdkPixbufLoader* loader) const {
    gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
  }
};

std::string take_message(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

// Shrinks an oversized picture to nothing before gdk-pixbuf allocates it: loading then fails.
void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer) {
  if (width <= 0 || height <= 0 || std::uint32_t(width) > IMAGE_MAX_SIDE || std::uint32_t(height) > IMAGE_MAX_SIDE)
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

}  // namespace

Result<RgbaImage> image_from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE)
    return fail("an image must be 1 to " + std::to_string(IMAGE_MAX_SIDE) + " pixels wide and high");
  const std::uint64_t expected = std::uint64_t(width) * height * 4;
  if (rgba.size() != expected)
    return fail("an image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels needs " +
                std::to_string(expected) + " bytes of RGBA, got " + std::to_string(rgba.size()));
  return RgbaImage::owned(std::move(rgba), width, height);
}

Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return fail("the image data is empty");
  if (bytes.size() > IMAGE_MAX_FILE_BYTES) return fail("the image data is too large");
  std::unique_ptr<GdkPixbufLoader, LoaderDeleter> loader(gdk_pixbuf_loader_new());
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), nullptr);
  GError* error = nullptr;
  if (!gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error))
    return fail("the image could not be decoded: " + take_message(error, "unknown format"));
  if (!gdk_pixbuf_loader_close(loader.get(), &error))
    return fail("the image could not be decoded: " + take_message(error, "truncated data"));
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!decoded || gdk_pixbuf_get_width(decoded) <= 0 || gdk_pixbuf_get_height(decoded) <= 0)
    return fail("the image could not be decoded: it is larger than " + std::to_string(IMAGE_MAX_SIDE) +
                " pixels or holds no picture");
  if (gdk_pixbuf_get_colorspace(decoded) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(decoded) != 8)
    return fail("the image could not be decoded: unsupported pixel format");
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(decoded) ? GDK_PIXBUF(g_object_ref(decoded))
                                                      : gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);
  if (!rgba) return fail("the image could not be decoded: out of memory");
  const auto width = std::uint32_t(gdk_pixbuf_get_width(rgba));
  const auto height = std::uint32_t(gdk_pixbuf_get_height(rgba));
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guint8* source = gdk_pixbuf_read_pixels(rgba);
  const std::size_t row = std::size_t(width) * 4;
  std::vector<std::uint8_t> pixels(row * height);
  for (std::uint32_t y = 0; y < height; ++y) std::memcpy(pixels.data() + y * row, source + std::size_t(y) * stride, row);
  g_object_unref(rgba);
  return RgbaImage::owned(std::move(pixels), width, height);
}

}  // namespace shell::page_api
