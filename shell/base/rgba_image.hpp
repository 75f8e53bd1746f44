// A raw 32-bit RGBA picture: rows top to bottom, alpha not premultiplied.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace shell {

class RgbaImage {
 public:
  // Pixels that live as long as the program (static data); nothing is copied.
  static RgbaImage borrowed(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
    RgbaImage image;
    image.view_ = rgba;
    image.borrowed_ = true;
    image.width_ = width;
    image.height_ = height;
    return image;
  }
  static RgbaImage owned(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
    RgbaImage image;
    image.owned_ = std::move(rgba);
    image.width_ = width;
    image.height_ = height;
    return image;
  }

  RgbaImage() = default;

  std::span<const std::uint8_t> rgba() const { return borrowed_ ? view_ : std::span<const std::uint8_t>(owned_); }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

  // A copy that owns its pixels.
  RgbaImage to_owned() const {
    auto pixels = rgba();
    return owned({pixels.begin(), pixels.end()}, width_, height_);
  }

 private:
  bool borrowed_ = false;
  std::span<const std::uint8_t> view_;  // only when borrowed_
  std::vector<std::uint8_t> owned_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

}  // namespace shell
