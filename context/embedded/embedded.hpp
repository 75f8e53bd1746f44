// Content built into the program: the front-end asset table, the default window icon and the
// tray pictures. All of it is constant static data, never freed: any thread may read it.
#pragma once

#include <cstdint>
#include <span>

#include "shell/assets/asset_table.hpp"
#include "shell/base/rgba_image.hpp"

namespace qelm::embedded {

// The files of dist/ (this build: "/index.html", the placeholder page).
const shell::AssetTable& asset_table();

// 32 x 32 RGBA pixels borrowed from static data (from icons/32x32.png).
shell::RgbaImage default_window_icon();

enum class TrayPicture { Gray, Red, Yellow, Green };

// The PNG file's bytes (icons/tray-<colour>.png).
std::span<const std::uint8_t> tray_picture_png(TrayPicture picture);

}  // namespace qelm::embedded
