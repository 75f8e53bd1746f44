/*
 * Converts between encoded pictures, gdk-pixbuf pixbufs and RgbaImage. decode_to_rgba feeds the
 * bytes to a loader whose size-prepared handler shrinks oversized pictures to zero before their
 * pixels are allocated. It then checks the decoded pixbuf step by step, returns the first
 * PixbufDecodeStep that fails, and copies the pixels row by row into an owned RgbaImage.
 * OpenLoader makes every return path close the loader. pixbuf_from_rgba goes the other way and
 * copies an image's pixels into a new pixbuf.
 */
#include "shell/base/pixbuf.hpp"

#include <cstring>
#include <utility>
#include <vector>

namespace shell {
namespace {

// Shrinks an oversized picture to nothing before gdk-pixbuf allocates it: loading then fails.
void on_loader_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer max_side) {
  const auto limit = *static_cast<const std::uint32_t*>(max_side);
  // A side of 0 or less, or larger than the limit, sets the size to 0 × 0. With max_side 4096, a
  // 5000×300 picture is refused here.
  if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > limit ||
      static_cast<std::uint32_t>(height) > limit)
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// Closes the loader whatever happens: one left open warns when it is finalised.
struct OpenLoader {
  GObjectPtr<GdkPixbufLoader> loader;
  ~OpenLoader() {
    if (loader) gdk_pixbuf_loader_close(loader.get(), nullptr);
  }
};

// The failure value for `step`, carrying the GError's message, or an empty reason when none was
// reported.
std::unexpected<PixbufDecodeFailure> stopped(PixbufDecodeStep step, const GErrorPtr& error = {}) {
  return std::unexpected(PixbufDecodeFailure{step, error.message_or("")});
}

}  // namespace

std::expected<RgbaImage, PixbufDecodeFailure> decode_to_rgba(std::span<const std::uint8_t> bytes, const char* format,
                                                             std::uint32_t max_side) {
  GErrorPtr error;
  OpenLoader open{GObjectPtr<GdkPixbufLoader>(format ? gdk_pixbuf_loader_new_with_type(format, error.out())
                                                     : gdk_pixbuf_loader_new())};
  GdkPixbufLoader* loader = open.loader.get();
  if (!loader) return stopped(PixbufDecodeStep::loader, error);
  // The loader dies in this function, before `max_side`.
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_loader_size_prepared), &max_side);

  if (!gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), error.out()))
    return stopped(PixbufDecodeStep::write, error);
  // Closing tells the loader that all data has arrived, so a truncated file fails here rather than
  // in write.
  if (!gdk_pixbuf_loader_close(loader, error.out())) return stopped(PixbufDecodeStep::close, error);
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);  // owned by the loader
  if (!decoded || gdk_pixbuf_get_width(decoded) <= 0 || gdk_pixbuf_get_height(decoded) <= 0)
    return stopped(PixbufDecodeStep::no_picture);
  if (gdk_pixbuf_get_colorspace(decoded) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(decoded) != 8)
    return stopped(PixbufDecodeStep::pixel_format);
  const auto width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(decoded));
  const auto height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(decoded));
  if (width > max_side || height > max_side) return stopped(PixbufDecodeStep::too_large);

  // gdk-pixbuf keeps straight (not premultiplied) alpha, as RgbaImage does.
  auto rgba = gdk_pixbuf_get_has_alpha(decoded) ? GObjectPtr<GdkPixbuf>::ref(decoded)
                                                : GObjectPtr<GdkPixbuf>(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  if (!rgba || gdk_pixbuf_get_n_channels(rgba.get()) != 4) return stopped(PixbufDecodeStep::alpha);

  // The row stride may be wider than width × 4, so rows are copied one at a time to drop any
  // padding. A 3-pixel row copies 12 bytes from each stride.
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guint8* source = gdk_pixbuf_read_pixels(rgba.get());
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> pixels(row_bytes * height);
  for (std::uint32_t row = 0; row < height; ++row)
    std::memcpy(pixels.data() + row * row_bytes, source + static_cast<std::size_t>(row) * stride, row_bytes);
  return RgbaImage::owned(std::move(pixels), width, height);
}

GObjectPtr<GdkPixbuf> pixbuf_from_rgba(const RgbaImage& image) {
  auto pixels = image.rgba();
  if (image.width() == 0 || pixels.size() != std::size_t(image.width()) * image.height() * 4) return {};
  // g_bytes_new copies the pixels. The pixbuf keeps its own reference to the GBytes, so dropping
  // this one at return leaves the data alive.
  GUniquePtr<GBytes> bytes(g_bytes_new(pixels.data(), pixels.size()));
  return GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, int(image.width()),
                                                         int(image.height()), int(image.width() * 4)));
}

}  // namespace shell
