/*
 * Hands out the embedded icon data: the window icon as a borrowed 32 by 32 RGBA image, and each
 * tray picture's PNG bytes.
 */
#include "context/embedded/embedded.hpp"

#include "context/embedded/embedded_data.hpp"

namespace qelm::embedded {

namespace {
constexpr std::uint32_t kWindowIconSize = 32;
}

shell::RgbaImage default_window_icon() {
  return shell::RgbaImage::borrowed(data::default_window_icon_rgba(), kWindowIconSize, kWindowIconSize);
}

std::span<const std::uint8_t> tray_picture_png(TrayPicture picture) {
  switch (picture) {
    case TrayPicture::Red:
      return data::tray_red_png();
    case TrayPicture::Yellow:
      return data::tray_yellow_png();
    case TrayPicture::Green:
      return data::tray_green_png();
    case TrayPicture::Gray:
      break;
  }
  // Gray, and any value outside the four enumerators, falls through to the gray picture.
  return data::tray_gray_png();
}

}  // namespace qelm::embedded
