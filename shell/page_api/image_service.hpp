// The "image" area: pictures held for pages, and the icon argument that menus and trays
// take (main thread).
//
// | command    | arguments                                   | answer                 |
// |------------|---------------------------------------------|------------------------|
// | new        | { rgba: number[], width, height }           | rid                    |
// | from_bytes | { bytes: number[] } (PNG, ICO, JPEG, ...)   | rid                    |
// | from_path  | { path } - the shell's own pages only       | rid                    |
// | rgba       | { rid }                                     | number[] (RGBA bytes)  |
// | size       | { rid }                                     | { width, height }      |
#pragma once

#include <optional>

#include "shell/base/rgba_image.hpp"
#include "shell/page_api/area_service.hpp"

namespace shell::page_api {

class ImageResource : public Resource {
 public:
  explicit ImageResource(RgbaImage image) : image(std::move(image)) {}
  std::string_view kind_name() const override { return "image"; }
  const RgbaImage image;
};

// Reads a picture file named by a page; refused unless the call came from a local page.
Result<RgbaImage> image_from_path(const Invoke& invoke, const std::string& path);

// An icon argument: a rid of an image, a file path (local pages only), the bytes of an
// encoded file, or { rgba, width, height }; null is no icon.
Result<std::optional<RgbaImage>> icon_argument(const Invoke& invoke, PageApi& api, const nlohmann::json& icon);

class ImageService : public AreaService {
 public:
  explicit ImageService(std::shared_ptr<PageApi> api);
  std::string_view name() const override { return "image"; }
};

}  // namespace shell::page_api
