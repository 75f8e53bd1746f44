// PNG to and from raw RGBA pictures, through gdk-pixbuf. Needs no display.
// Safe on any thread (gdk-pixbuf loaders are thread-safe for separate objects).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "shell/base/error.hpp"
#include "shell/base/rgba_image.hpp"

namespace shell {

// Largest width or height accepted, so a small file cannot claim a huge allocation.
inline constexpr std::uint32_t PNG_MAX_SIDE = 8192;

// Decodes PNG bytes into 4-channel RGBA, alpha not premultiplied; RGB, grey and palette
// pictures gain an opaque alpha channel. Anything that is not a whole PNG is an error.
Result<RgbaImage> decode_png(std::span<const std::uint8_t> png);

// Encodes a picture as PNG. The picture must have a width, a height and width*height*4 bytes.
Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image);

}  // namespace shell
