/*
 * Wraps gdk-pixbuf for PNG. `decode_png` passes the bytes to decode_to_rgba with the PNG_MAX_SIDE
 * limit and turns its failure step into text. `encode_png` checks that the picture's size matches
 * its byte count. It then wraps the pixels in a pixbuf without copying them, saves that pixbuf to
 * a PNG buffer in memory and copies the buffer into a vector.
 */
#include "shell/tray/png_codec.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

#include "shell/base/gobject_ptr.hpp"
#include "shell/base/pixbuf.hpp"

namespace shell {
namespace {

bool picture_is_consistent(const RgbaImage& image) {
  // The product is taken in 64 bits. The byte-count comparison is reached only once both sides are
  // within PNG_MAX_SIDE: 8192 by 8192 expects 268,435,456 bytes.
  const auto pixels = static_cast<std::uint64_t>(image.width()) * image.height();
  return image.width() > 0 && image.height() > 0 && image.width() <= PNG_MAX_SIDE &&
         image.height() <= PNG_MAX_SIDE && image.rgba().size() == pixels * 4;
}

std::string decode_failure_text(const PixbufDecodeFailure& failure) {
  switch (failure.step) {
    // The three decoding steps use the library's reason when one exists and fixed text otherwise;
    // the later checks always use fixed text.
    case PixbufDecodeStep::loader: return failure.reason_or("no PNG loader");
    case PixbufDecodeStep::write: return failure.reason_or("unreadable data");
    case PixbufDecodeStep::close: return failure.reason_or("truncated data");
    case PixbufDecodeStep::no_picture: return "no picture";
    case PixbufDecodeStep::pixel_format: return "unsupported pixel format";
    case PixbufDecodeStep::too_large: return "picture too large";
    case PixbufDecodeStep::alpha: return "no alpha channel";
  }
  // Reached only for a step value outside the enumerators.
  return "unreadable data";
}

}  // namespace

Result<RgbaImage> decode_png(std::span<const std::uint8_t> png) {
  // Empty input is rejected before gdk-pixbuf is involved.
  if (png.empty()) return fail("PNG decoding failed: no data");
  auto decoded = decode_to_rgba(png, "png", PNG_MAX_SIDE);
  if (!decoded) return fail("PNG decoding failed: " + decode_failure_text(decoded.error()));
  return std::move(*decoded);
}

Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) {
  if (!picture_is_consistent(image)) {
    return fail("PNG encoding failed: the picture's size does not match its pixels");
  }
  // gdk-pixbuf only reads the pixels while saving; the const_cast never leads to a write.
  auto* data = const_cast<guint8*>(image.rgba().data());
  // 8-bit RGB with alpha and a row stride of width*4 (no padding). Sides of at most 8192 keep the
  // int casts in range. The null destroy function means the pixbuf never frees the pixels, and
  // `image` outlives the pixbuf.
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(data, GDK_COLORSPACE_RGB, TRUE, 8,
                                                        static_cast<int>(image.width()),
                                                        static_cast<int>(image.height()),
                                                        static_cast<int>(image.width() * 4), nullptr, nullptr));
  if (!pixbuf) return fail("PNG encoding failed: cannot wrap the pixels");
  gchar* buffer = nullptr;
  gsize size = 0;
  GErrorPtr error;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", error.out(), nullptr)) {
    return fail("PNG encoding failed: " + error.message_or("gdk-pixbuf refused"));
  }
  // The gdk-pixbuf buffer is freed when `owned` goes out of scope, after the copy below.
  GUniquePtr<char> owned(buffer);
  return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer),
                                   reinterpret_cast<const std::uint8_t*>(buffer) + size);
}

}  // namespace shell
