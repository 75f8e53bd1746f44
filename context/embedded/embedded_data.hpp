// Functions of the generated sources (see CMakeLists.txt); used by embedded.cpp only.
#pragma once

#include <cstdint>
#include <span>

namespace qelm::embedded::data {

std::span<const std::uint8_t> default_window_icon_rgba();
std::span<const std::uint8_t> tray_gray_png();
std::span<const std::uint8_t> tray_red_png();
std::span<const std::uint8_t> tray_yellow_png();
std::span<const std::uint8_t> tray_green_png();

}  // namespace qelm::embedded::data
