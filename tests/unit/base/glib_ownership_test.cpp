/*
 * Tests the GLib ownership helpers. It checks that GObjectPtr takes and drops references exactly
 * once each, that GErrorPtr gives back a reported message or a fallback, and that pixbuf_from_rgba
 * copies RGBA pixels into a GdkPixbuf only when their size matches.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "shell/base/gobject_ptr.hpp"
#include "shell/base/pixbuf.hpp"

namespace {

using shell::GObjectPtr;

// Counts the object's finalisation through a weak reference.
struct Watched {
  // The object is created holding one reference, which the test later adopts into a GObjectPtr.
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  int finalised = 0;
  Watched() {
    // The weak-ref callback runs when the object is finalised and increments finalised through the
    // data pointer.
    g_object_weak_ref(object, [](gpointer count, GObject*) { ++*static_cast<int*>(count); }, &finalised);
  }
};

TEST(GObjectPtr, HoldsExactlyTheReferencesItTakesAndDropsThemOnce) {
  Watched watched;
  {
    GObjectPtr<GObject> adopted(watched.object);  // the new object's own reference
    {
      auto borrowed = GObjectPtr<GObject>::ref(watched.object);
      GObjectPtr<GObject> copy = borrowed;
      GObjectPtr<GObject> moved = std::move(copy);
      EXPECT_FALSE(copy);
      // adopted, borrowed and moved each hold one reference, and the moved-from copy holds none.
      EXPECT_EQ(watched.object->ref_count, 3u);
    }
    EXPECT_EQ(watched.object->ref_count, 1u);
    EXPECT_EQ(watched.finalised, 0);
    // Assigning an empty pointer drops the last reference, which finalises the object at once.
    adopted = GObjectPtr<GObject>();
    EXPECT_EQ(watched.finalised, 1);
  }
  // Leaving the scope drops nothing more, because adopted is already empty.
  EXPECT_EQ(watched.finalised, 1);
}

TEST(GErrorPtr, GivesTheReportedMessageOrTheFallback) {
  shell::GErrorPtr none;
  EXPECT_EQ(none.message_or("fallback"), "fallback");
  shell::GErrorPtr error;
  g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_FAILED, "it broke");
  EXPECT_TRUE(error);
  EXPECT_EQ(error.message_or("fallback"), "it broke");
}

TEST(PixbufFromRgba, CopiesPixelsThatMatchTheSizeAndRefusesOthers) {
  std::array<std::uint8_t, 8> pixels{1, 2, 3, 4, 5, 6, 7, 8};
  // 2 by 1 pixels at 4 bytes each needs 8 bytes, which matches the array.
  auto pixbuf = shell::pixbuf_from_rgba(shell::RgbaImage::borrowed(pixels, 2, 1));
  ASSERT_TRUE(pixbuf);
  pixels.fill(0);  // the pixbuf keeps its own copy
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), 2);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), 1);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf.get()));
  EXPECT_EQ(std::memcmp(gdk_pixbuf_read_pixels(pixbuf.get()), "\1\2\3\4\5\6\7\10", 8), 0);

  // 2 by 2 pixels needs 16 bytes, so 15 is refused; zero width and a default image are refused
  // too.
  const std::pair<const char*, shell::RgbaImage> refused[] = {
      {"a byte short", shell::RgbaImage::owned(std::vector<std::uint8_t>(15), 2, 2)},
      {"no width", shell::RgbaImage::owned({}, 0, 3)},
      {"nothing", shell::RgbaImage()},
  };
  for (const auto& [name, image] : refused) EXPECT_FALSE(shell::pixbuf_from_rgba(image)) << name;
}

}  // namespace
