// Pictures that pages hand over: raw RGBA, or an encoded file that gdk-pixbuf reads (PNG,
// ICO, JPEG, GIF, BMP, ...). Needs no display; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "shell/base/error.hpp"
#include "shell/base/rgba_image.hpp"

namespace shell::page_api {

// Largest width or height of a page's picture, and largest encoded file read.
inline constexpr std::uint32_t IMAGE_MAX_SIDE = 4096;
inline constexpr std::size_t IMAGE_MAX_FILE_BYTES = 32u << 20;

// width * height * 4 bytes, both sides from 1 to IMAGE_MAX_SIDE.
Result<RgbaImage> image_from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

// Decodes any format gdk-pixbuf knows into straight-alpha RGBA (first frame of animations).
Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes);

}  // namespace shell::page_api
