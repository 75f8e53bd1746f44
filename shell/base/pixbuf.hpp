// RGBA pictures to and from gdk-pixbuf. Needs no display; safe on any thread for separate
// objects (gdk-pixbuf loaders are).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "shell/base/gobject_ptr.hpp"
#include "shell/base/rgba_image.hpp"

namespace shell {

// Where decoding stopped; each caller words its own message from it.
enum class PixbufDecodeStep {
  loader,        // no loader for the asked format
  write,         // the loader refused the data
  close,         // the data ended early
  no_picture,    // nothing decoded, or a side of 0 or over the limit
  pixel_format,  // not 8-bit RGB
  too_large,     // decoded larger than the limit
  alpha,         // no 4-channel copy could be made
};

struct PixbufDecodeFailure {
  PixbufDecodeStep step;
  std::string reason;  // gdk-pixbuf's message; empty when it gave none

  // gdk-pixbuf's message, or `fallback` when it gave none.
  std::string reason_or(const char* fallback) const { return reason.empty() ? std::string(fallback) : reason; }
};

// Decodes `bytes` with the loader of `format` ("png"), or of whatever format gdk-pixbuf
// recognises when it is null, into straight-alpha RGBA (the first frame of an animation);
// pictures without alpha gain an opaque channel. A picture with a side over `max_side` is
// refused before gdk-pixbuf allocates its pixels.
std::expected<RgbaImage, PixbufDecodeFailure> decode_to_rgba(std::span<const std::uint8_t> bytes, const char* format,
                                                             std::uint32_t max_side);

// A pixbuf holding a copy of the picture's pixels; null when its size does not match them.
GObjectPtr<GdkPixbuf> pixbuf_from_rgba(const RgbaImage& image);

}  // namespace shell
