#include "shell/tray/png_codec.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <memory>
#include <string>

#include "shell/base/gobject_ptr.hpp"

namespace shell {
namespace {

std::string take_message(GError* error, const char* fallback) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
  if (error != nullptr) g_error_free(error);
  return text;
}

// Refuses oversized pictures before gdk-pixbuf allocates their pixels.
void on_loader_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer) {
  if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > PNG_MAX_SIDE ||
      static_cast<std::uint32_t>(height) > PNG_MAX_SIDE) {
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

bool picture_is_consistent(const RgbaImage& image) {
  const auto pixels = static_cast<std::uint64_t>(image.width()) * image.height();
  return image.width() > 0 && image.height() > 0 && image.width() <= PNG_MAX_SIDE &&
         image.height() <= PNG_MAX_SIDE && image.rgba().size() == pixels * 4;
}

}  // namespace

Result<RgbaImage> decode_png(std::span<const std::uint8_t> png) {
  if (png.empty()) return fail("PNG decoding failed: no data");
  GError* error = nullptr;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", &error));
  if (!loader) return fail("PNG decoding failed: " + take_message(error, "no PNG loader"));
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_loader_size_prepared), nullptr);

  const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &error);
  if (!written) {
    std::string text = take_message(error, "unreadable data");
    gdk_pixbuf_loader_close(loader.get(), nullptr);
    return fail("PNG decoding failed: " + text);
  }
  if (!gdk_pixbuf_loader_close(loader.get(), &error)) {
    return fail("PNG decoding failed: " + take_message(error, "truncated data"));
  }
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (decoded == nullptr || gdk_pixbuf_get_width(decoded) <= 0 || gdk_pixbuf_get_height(decoded) <= 0) {
    return fail("PNG decoding failed: no picture");
  }
  if (gdk_pixbuf_get_colorspace(decoded) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(decoded) != 8) {
    return fail("PNG decoding failed: unsupported pixel format");
  }
  const auto width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(decoded));
  const auto height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(decoded));
  if (width > PNG_MAX_SIDE || height > PNG_MAX_SIDE) return fail("PNG decoding failed: picture too large");

  // gdk-pixbuf keeps straight (not premultiplied) alpha, as RgbaImage does.
  GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_get_has_alpha(decoded) ? GDK_PIXBUF(g_object_ref(decoded))
                                                                : gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  if (!rgba || gdk_pixbuf_get_n_channels(rgba.get()) != 4) return fail("PNG decoding failed: no alpha channel");

  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guint8* source = gdk_pixbuf_read_pixels(rgba.get());
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> pixels(row_bytes * height);
  for (std::uint32_t row = 0; row < height; ++row) {
    std::memcpy(pixels.data() + row * row_bytes, source + static_cast<std::size_t>(row) * stride, row_bytes);
  }
  return RgbaImage::owned(std::move(pixels), width, height);
}

Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) {
  if (!picture_is_consistent(image)) {
    return fail("PNG encoding failed: the picture's size does not match its pixels");
  }
  // gdk-pixbuf only reads the pixels while saving; the const_cast never leads to a write.
  auto* data = const_cast<guint8*>(image.rgba().data());
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(data, GDK_COLORSPACE_RGB, TRUE, 8,
                                                        static_cast<int>(image.width()),
                                                        static_cast<int>(image.height()),
                                                        static_cast<int>(image.width() * 4), nullptr, nullptr));
  if (!pixbuf) return fail("PNG encoding failed: cannot wrap the pixels");
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", &error, nullptr)) {
    return fail("PNG encoding failed: " + take_message(error, "gdk-pixbuf refused"));
  }
  std::vector<std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(buffer),
                                  reinterpret_cast<const std::uint8_t*>(buffer) + size);
  g_free(buffer);
  return bytes;
}

}  // namespace shell
