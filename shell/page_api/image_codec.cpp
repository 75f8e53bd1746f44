/*
 * Builds page pictures from raw RGBA checked against the side and byte limits, or from encoded
 * bytes decoded by decode_to_rgba. Each failed decoding step is turned into a short reason that
 * follows "the image could not be decoded: ".
 */
#include "shell/page_api/image_codec.hpp"

#include <string>

#include "shell/base/pixbuf.hpp"

namespace shell::page_api {
namespace {

std::string decode_failure_text(const PixbufDecodeFailure& failure) {
  switch (failure.step) {
    case PixbufDecodeStep::loader:
    case PixbufDecodeStep::write: return failure.reason_or("unknown format");
    case PixbufDecodeStep::close: return failure.reason_or("truncated data");
    case PixbufDecodeStep::no_picture:
    case PixbufDecodeStep::too_large:
      return "it is larger than " + std::to_string(IMAGE_MAX_SIDE) + " pixels or holds no picture";
    case PixbufDecodeStep::pixel_format: return "unsupported pixel format";
    case PixbufDecodeStep::alpha: return "out of memory";
  }
  // Reached only for a step value outside the cases listed above.
  return "unknown format";
}

}  // namespace

Result<RgbaImage> image_from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE)
    return fail("an image must be 1 to " + std::to_string(IMAGE_MAX_SIDE) + " pixels wide and high");
  // Computed in 64 bits so the product cannot overflow; e.g. 2 x 3 needs exactly 24 bytes, and 23
  // or 25 fail.
  const std::uint64_t expected = std::uint64_t(width) * height * 4;
  if (rgba.size() != expected)
    return fail("an image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels needs " +
                std::to_string(expected) + " bytes of RGBA, got " + std::to_string(rgba.size()));
  return RgbaImage::owned(std::move(rgba), width, height);
}

Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return fail("the image data is empty");
  // Empty and oversized input is refused before any decoding; decode_to_rgba gets IMAGE_MAX_SIDE
  // as its side limit.
  if (bytes.size() > IMAGE_MAX_FILE_BYTES) return fail("the image data is too large");
  auto decoded = decode_to_rgba(bytes, nullptr, IMAGE_MAX_SIDE);
  if (!decoded) return fail("the image could not be decoded: " + decode_failure_text(decoded.error()));
  return std::move(*decoded);
}

}  // namespace shell::page_api
