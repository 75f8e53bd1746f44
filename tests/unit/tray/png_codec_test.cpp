/*
 * Tests PNG decoding and encoding against files built by hand with zlib. `make_png` writes the
 * signature, an IHDR chunk, any extra chunks, one zlib-compressed IDAT of unfiltered scanlines and
 * IEND, so each PNG colour type can be given to `decode_png`. The parameterized cases check that
 * every type comes out as four unpremultiplied RGBA bytes per pixel, rows top to bottom. Other
 * tests round-trip through `encode_png`, reject damaged or foreign input, and enforce
 * `PNG_MAX_SIDE`.
 */
#include "shell/tray/png_codec.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void put_u32(Bytes& out, std::uint32_t v) {
  // Big-endian, as PNG stores every integer: 0x0000000D becomes bytes 0, 0, 0, 13.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(Bytes& out, const char* type, const Bytes& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  // The CRC covers the four type bytes and the data but not the length, as the PNG format
  // requires.
  put_u32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A PNG made by hand, so each colour type can be fed to the decoder. `rows` are the raw
// scanlines without filter bytes.
Bytes make_png(std::uint32_t width, std::uint32_t height, std::uint8_t color_type, const std::vector<Bytes>& rows,
               const std::vector<std::pair<const char*, Bytes>>& extra = {}) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  put_u32(ihdr, width);
  put_u32(ihdr, height);
  // Bit depth 8, then compression, filter and interlace method 0.
  ihdr.insert(ihdr.end(), {8, color_type, 0, 0, 0});
  put_chunk(png, "IHDR", ihdr);
  for (const auto& [type, data] : extra) put_chunk(png, type, data);
  Bytes raw;
  for (const auto& row : rows) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), row.begin(), row.end());
  }
  // `compress` writes a zlib stream, which is the form an IDAT chunk holds. The buffer is sized to
  // the worst case and then cut to the real size.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packed_size);
  EXPECT_EQ(compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  packed.resize(packed_size);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  return png;
}

struct ColourTypeCase {
  std::string name;
  Bytes png;
  std::uint32_t width, height;
  // Four bytes per pixel, `width * height * 4` in all.
  Bytes rgba;  // expected, rows top to bottom
};

class DecodePngColourTypes : public testing::TestWithParam<ColourTypeCase> {};

TEST_P(DecodePngColourTypes, GivesFourStraightChannelsPerPixel) {
  const auto& c = GetParam();
  auto image = shell::decode_png(c.png);
  ASSERT_TRUE(image.has_value()) << image.error().message;
  EXPECT_EQ(image->width(), c.width);
  EXPECT_EQ(image->height(), c.height);
  EXPECT_EQ(Bytes(image->rgba().begin(), image->rgba().end()), c.rgba);
}

// Width 3 gives RGB rows of 9 bytes, which gdk-pixbuf pads: the copy must honour the stride.
INSTANTIATE_TEST_SUITE_P(
    Png, DecodePngColourTypes,
    testing::Values(
        ColourTypeCase{"rgb_gains_opaque_alpha",
                       make_png(3, 2, 2, {{10, 20, 30, 40, 50, 60, 70, 80, 90}, {1, 2, 3, 4, 5, 6, 7, 8, 9}}), 3, 2,
                       {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}},
        // Partial alpha stays as it was: a premultiplying decoder would darken (200,100,50).
        ColourTypeCase{"rgba_alpha_not_premultiplied",
                       make_png(2, 1, 6, {{200, 100, 50, 128, 0, 0, 0, 0}}), 2, 1, {200, 100, 50, 128, 0, 0, 0, 0}},
        ColourTypeCase{"grey", make_png(2, 1, 0, {{0, 200}}), 2, 1, {0, 0, 0, 255, 200, 200, 200, 255}},
        ColourTypeCase{"grey_with_alpha", make_png(1, 1, 4, {{77, 9}}), 1, 1, {77, 77, 77, 9}},
        ColourTypeCase{"palette_with_transparency",
                       make_png(2, 1, 3, {{1, 0}}, {{"PLTE", {255, 0, 0, 0, 0, 255}}, {"tRNS", {255, 64}}}), 2, 1,
                       {0, 0, 255, 64, 255, 0, 0, 255}}),
    [](const auto& info) { return info.param.name; });

TEST(DecodePng, RoundTripsThroughEncode) {
  Bytes pixels;
  // 20 pixels; the largest values, 19*12 = 228 and 19*13 = 247, still fit in a byte, so the casts
  // don't wrap.
  for (int i = 0; i < 5 * 4; ++i) pixels.insert(pixels.end(), {std::uint8_t(i * 12), std::uint8_t(255 - i), 7, std::uint8_t(i * 13)});
  auto image = shell::RgbaImage::owned(pixels, 5, 4);
  auto png = shell::encode_png(image);
  ASSERT_TRUE(png.has_value()) << png.error().message;
  auto back = shell::decode_png(*png);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(back->width(), 5u);
  EXPECT_EQ(back->height(), 4u);
  EXPECT_EQ(Bytes(back->rgba().begin(), back->rgba().end()), pixels);
}

TEST(DecodePng, RefusesWhatIsNotAWholePng) {
  const Bytes good = make_png(2, 2, 6, {Bytes(8, 255), Bytes(8, 0)});
  const Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  Bytes bad_crc = good;
  // The 8-byte signature plus IHDR's 4 length bytes, 4 type bytes and 13 data bytes is 29, so this
  // flips the first CRC byte.
  bad_crc[29] ^= 0xff;  // inside the IHDR crc
  const Bytes jpeg_start = {0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0};
  const Bytes text = {'h', 'e', 'l', 'l', 'o'};
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}}, {"truncated", truncated}, {"bad crc", bad_crc}, {"jpeg", jpeg_start}, {"text", text}};
  for (const auto& [name, bytes] : cases) {
    auto image = shell::decode_png(bytes);
    EXPECT_FALSE(image.has_value()) << name;
    if (!image) {
      // Every kind of refusal shares one message prefix.
      EXPECT_NE(image.error().message.find("PNG decoding failed"), std::string::npos) << name;
    }
  }
}

TEST(DecodePng, RefusesPicturesWiderOrTallerThanTheLimit) {
  const std::uint32_t over = shell::PNG_MAX_SIDE + 1;
  // One past the limit fails in either direction, while the limit itself (checked next) still
  // decodes.
  EXPECT_FALSE(shell::decode_png(make_png(over, 1, 0, {Bytes(over, 0)})).has_value());
  EXPECT_FALSE(shell::decode_png(make_png(1, over, 0, std::vector<Bytes>(over, Bytes(1, 0)))).has_value());
  const std::uint32_t side = shell::PNG_MAX_SIDE;
  EXPECT_TRUE(shell::decode_png(make_png(side, 1, 0, {Bytes(side, 0)})).has_value());
  // 100000 x 100000 would ask for 40 GB; the file itself is tiny.
  EXPECT_FALSE(shell::decode_png(make_png(100000, 100000, 6, {Bytes(8, 0)})).has_value());
}

TEST(EncodePng, RefusesPixelsThatDoNotMatchTheSize) {
  // A 2x2 image needs 16 bytes, one fewer is refused; zero size and a default image are refused
  // too.
  EXPECT_FALSE(shell::encode_png(shell::RgbaImage::owned(Bytes(15, 0), 2, 2)).has_value());
  EXPECT_FALSE(shell::encode_png(shell::RgbaImage::owned({}, 0, 0)).has_value());
  EXPECT_FALSE(shell::encode_png(shell::RgbaImage()).has_value());
}

}  // namespace
