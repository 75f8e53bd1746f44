/*
 * Checks that decode_image turns encoded picture files into straight, non-premultiplied RGBA with
 * four bytes per pixel, and that it refuses empty, foreign, truncated or oversized input. It also
 * checks that image_from_rgba accepts raw pixels only when width × height × 4 equals the byte
 * count. The encoded helper makes every input with gdk-pixbuf, so the expected bytes follow from
 * one known fill.
 */
#include "shell/page_api/image_codec.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace shell::page_api {
namespace {

// A picture encoded by gdk-pixbuf itself, in `format`.
std::vector<std::uint8_t> encoded(int width, int height, bool alpha, const char* format) {
  // gdk_pixbuf_fill takes the colour as 0xRRGGBBAA, so each pixel gets red 0x11 and alpha 0x80; a
  // pixbuf without alpha ignores the last byte.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x11223380);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr));
  std::vector<std::uint8_t> out(buffer, buffer + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return out;
}

TEST(ImageCodec, DecodesFilesIntoStraightRgba) {
  auto image = decode_image(encoded(3, 2, true, "png"));
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->width(), 3u);
  EXPECT_EQ(image->height(), 2u);
  // 3 × 2 pixels × 4 bytes gives 24. Red staying 0x11 beside alpha 0x80 shows the colour was not
  // premultiplied.
  ASSERT_EQ(image->rgba().size(), 24u);
  EXPECT_EQ(image->rgba()[0], 0x11);
  EXPECT_EQ(image->rgba()[3], 0x80);

  auto opaque = decode_image(encoded(2, 2, false, "bmp"));  // another format, no alpha channel
  ASSERT_TRUE(opaque) << opaque.error().message;
  EXPECT_EQ(opaque->rgba().size(), 16u);
  // 2 × 2 × 4 gives 16 bytes. A source without alpha must come out fully opaque.
  EXPECT_EQ(opaque->rgba()[3], 0xff);
}

TEST(ImageCodec, RefusesWhatIsNoPicture) {
  EXPECT_EQ(decode_image({}).error().message, "the image data is empty");
  const std::vector<std::uint8_t> junk{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  EXPECT_FALSE(decode_image(junk));
  auto png = encoded(4, 4, true, "png");
  png.resize(png.size() / 2);
  EXPECT_FALSE(decode_image(png));  // cut short
  // The file itself is a valid PNG; only its width, one past IMAGE_MAX_SIDE, gets it refused.
  EXPECT_FALSE(decode_image(encoded(IMAGE_MAX_SIDE + 1, 1, false, "png")));
}

TEST(ImageCodec, RawPicturesMustAddUp) {
  EXPECT_TRUE(image_from_rgba(std::vector<std::uint8_t>(8), 2, 1));
  EXPECT_EQ(image_from_rgba(std::vector<std::uint8_t>(7), 2, 1).error().message,
            "an image of 2 x 1 pixels needs 8 bytes of RGBA, got 7");
  // A zero-sized picture is refused even though 0 bytes matches 0 × 0 × 4.
  EXPECT_FALSE(image_from_rgba({}, 0, 0));
  EXPECT_FALSE(image_from_rgba(std::vector<std::uint8_t>(4), 1, IMAGE_MAX_SIDE + 1));
}

}  // namespace
}  // namespace shell::page_api
