/*
 * Serves the image area's commands and turns icon arguments into pictures. Each command builds an
 * RgbaImage from raw RGBA, encoded bytes or a file read. hold then stores it as an ImageResource
 * in the page api and answers its rid. rgba and size look that rid up again. icon_argument takes
 * the same sources plus an existing rid, and gives back a picture rather than a rid.
 */
#include "shell/page_api/image_service.hpp"

#include <fstream>
#include <iterator>

#include "shell/page_api/image_codec.hpp"
#include "shell/page_api/platform_support.hpp"

namespace shell::page_api {
namespace {

// Passes an image error straight through; otherwise it holds the image for the invoking call and
// answers the rid.
Result<nlohmann::json> hold(const Invoke& invoke, PageApi& api, Result<RgbaImage> image) {
  if (!image) return std::unexpected(image.error());
  auto rid = api.hold(invoke, std::make_shared<ImageResource>(std::move(*image)));
  if (!rid) return std::unexpected(rid.error());
  return *rid;
}

}  // namespace

Result<RgbaImage> image_from_path(const Invoke& invoke, const std::string& path) {
  // The local-page check comes before the file is opened, so other pages get the same refusal
  // whether or not the path exists.
  if (!from_local_page(invoke)) return fail(std::string(LOCAL_PAGES_ONLY));
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open the image file `" + path + "`");
  std::vector<std::uint8_t> bytes;
  char chunk[65536];
  // Reads in 64 KiB chunks; the gcount test keeps the last partial chunk, whose read fails but
  // still delivered bytes.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    // Checked after each chunk, so a large file is not read whole before it is refused.
    if (bytes.size() > IMAGE_MAX_FILE_BYTES) return fail("the image file `" + path + "` is too large");
  }
  return decode_image(bytes);
}

Result<std::optional<RgbaImage>> icon_argument(const Invoke& invoke, PageApi& api, const nlohmann::json& icon) {
  using Icon = std::optional<RgbaImage>;
  if (icon.is_null()) return Icon{};
  // Only integers 1 to 0xffffffff count as rids; 0, negative or larger integers and floats fall
  // through to the final invalid-icon error.
  if (icon.is_number_integer() && icon.get<std::int64_t>() > 0 && icon.get<std::int64_t>() <= 0xffffffff) {
    auto image = api.resources.get<ImageResource>(Rid(icon.get<std::int64_t>()), "image");
    if (!image) return std::unexpected(image.error());
    return Icon((*image)->image.to_owned());
  }
  if (icon.is_string()) {
    auto image = image_from_path(invoke, icon.get<std::string>());
    if (!image) return std::unexpected(image.error());
    return Icon(std::move(*image));
  }
  if (icon.is_array()) {
    // bytes_from_json returns a bare reason, so the error names no key.
    auto bytes = bytes_from_json(icon);
    if (!bytes) return std::unexpected(bytes.error());
    auto image = decode_image(*bytes);
    if (!image) return std::unexpected(image.error());
    return Icon(std::move(*image));
  }
  if (icon.is_object()) {
    // Args keeps a pointer to `icon`, which outlives this local; errors name the member under the
    // invoking command, e.g. a missing "width".
    Args parts(invoke.command, icon);
    auto rgba = parts.bytes("rgba");
    if (!rgba) return std::unexpected(rgba.error());
    auto width = parts.u32("width");
    if (!width) return std::unexpected(width.error());
    auto height = parts.u32("height");
    if (!height) return std::unexpected(height.error());
    auto image = image_from_rgba(std::move(*rgba), *width, *height);
    if (!image) return std::unexpected(image.error());
    return Icon(std::move(*image));
  }
  return fail("invalid icon: " + describe_value(icon) +
              ", expected an image's rid, a path, the bytes of an image file or { rgba, width, height }");
}

ImageService::ImageService(std::shared_ptr<PageApi> api) : AreaService(std::move(api)) {
  commands_ = {
      {"new",
       [this](Invoke& i) -> Result<nlohmann::json> {
         auto args = args_of(i);
         auto rgba = args.bytes("rgba");
         if (!rgba) return std::unexpected(rgba.error());
         auto width = args.u32("width");
         if (!width) return std::unexpected(width.error());
         auto height = args.u32("height");
         if (!height) return std::unexpected(height.error());
         // rgba, width and height are read in that order, so the first missing one is reported;
         // image_from_rgba then checks the sizes.
         return hold(i, *api_, image_from_rgba(std::move(*rgba), *width, *height));
       }},
      {"from_bytes",
       [this](Invoke& i) -> Result<nlohmann::json> {
         auto bytes = args_of(i).bytes("bytes");
         if (!bytes) return std::unexpected(bytes.error());
         return hold(i, *api_, decode_image(*bytes));
       }},
      {"from_path",
       [this](Invoke& i) -> Result<nlohmann::json> {
         auto path = args_of(i).string("path");
         if (!path) return std::unexpected(path.error());
         return hold(i, *api_, image_from_path(i, *path));
       }},
      {"rgba",
       [this](Invoke& i) -> Result<nlohmann::json> {
         auto rid = args_of(i).rid();
         if (!rid) return std::unexpected(rid.error());
         auto image = api_->resources.get<ImageResource>(*rid, "image");
         if (!image) return std::unexpected(image.error());
         auto pixels = (*image)->image.rgba();
         // Answers the pixels as a JSON array of numbers, four per pixel.
         return nlohmann::json(std::vector<std::uint8_t>(pixels.begin(), pixels.end()));
       }},
      {"size",
       [this](Invoke& i) -> Result<nlohmann::json> {
         auto rid = args_of(i).rid();
         if (!rid) return std::unexpected(rid.error());
         auto image = api_->resources.get<ImageResource>(*rid, "image");
         if (!image) return std::unexpected(image.error());
         return nlohmann::json{{"width", (*image)->image.width()}, {"height", (*image)->image.height()}};
       }},
  };
}

}  // namespace shell::page_api
