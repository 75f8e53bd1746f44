// The content built into the program: the placeholder page's table, the tray pictures and the
// default window icon, checked as their users meet them.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "context/embedded/embedded.hpp"
#include "qelm/settings.hpp"
#include "shell/assets/asset_table_provider.hpp"

namespace {

using qelm::embedded::TrayPicture;

// Reads a file of the source tree as raw bytes into a string.
std::string read_source_file(const std::string& relative) {
  std::ifstream in(std::string(QELM_SOURCE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in) << relative;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// --- the placeholder page

TEST(EmbeddedPage, IndexIsThePageWithTheSiteAddressFilledIn) {
  // Only the first marker is replaced. The later check that no marker is left therefore also
  // requires the source page to hold just one.
  std::string expected = read_source_file("dist/index.html");
  const std::string marker = "__QELM_SITE_URL__";
  const std::size_t at = expected.find(marker);
  ASSERT_NE(at, std::string::npos);
  expected.replace(at, marker.size(), std::string(qelm::settings::SITE_ORIGIN) + "/");

  const shell::AssetTableProvider provider(qelm::embedded::asset_table());
  const auto page = provider.get("/index.html");
  ASSERT_TRUE(page);
  const std::string text = as_text(*page);
  EXPECT_EQ(text, expected);
  EXPECT_NE(text.find("Connecting to QELM\u2026"), std::string::npos);
  EXPECT_NE(text.find("location.replace(\"" + std::string(qelm::settings::SITE_ORIGIN) + "/\")"), std::string::npos);
  EXPECT_EQ(text.find(marker), std::string::npos);
}

// The page table has exactly one entry, stored compressed since its stored size is below the
// decoded size, and it carries no CSP hashes. Its empty HTML hash table still uses the files
// table's key.
TEST(EmbeddedPage, TableHoldsOnlyTheIndex) {
  const shell::AssetTable& table = qelm::embedded::asset_table();
  const shell::AssetTableProvider provider(table);
  for (const char* key : {"index.html", "/", "", "/other", "/index.htm"}) {
    EXPECT_EQ(provider.get(key), std::nullopt) << key;
  }
  const auto pairs = provider.iter();
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first, "/index.html");
  EXPECT_EQ(pairs[0].second.data(), table.files.entries[0].data.data());
  EXPECT_LT(pairs[0].second.size(), provider.get("/index.html")->size());  // stored compressed

  EXPECT_TRUE(provider.csp_hashes("/index.html").empty());
  EXPECT_TRUE(provider.csp_hashes("/other.html").empty());
  EXPECT_TRUE(table.html_csp_hashes.displacements.empty());
  EXPECT_TRUE(table.html_csp_hashes.entries.empty());
  EXPECT_EQ(table.html_csp_hashes.hash_key, table.files.hash_key);
}

// --- the tray pictures

struct PngChunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

// Reads the four bytes starting at at as an unsigned big-endian number; the caller must leave four
// bytes from at.
std::uint32_t big_endian(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

// The chunk list of a PNG file, each chunk's CRC checked; empty when the file is malformed.
std::vector<PngChunk> png_chunks(std::span<const std::uint8_t> png) {
  // The fixed eight-byte signature that every PNG file starts with.
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (png.size() < 8 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin())) return {};
  std::vector<PngChunk> chunks;
  std::size_t at = 8;
  // Each chunk is a four-byte length, a four-byte type, length data bytes and a four-byte CRC, so
  // 12 bytes plus the data. A file that ends mid-chunk gives an empty list.
  while (at < png.size()) {
    if (png.size() - at < 12) return {};
    const std::uint32_t length = big_endian(png, at);
    // Written as a subtraction, which the check above keeps from going below zero, so a length
    // near the 32-bit maximum cannot overflow the sum.
    if (png.size() - at - 12 < length) return {};
    const auto type_and_data = png.subspan(at + 4, 4 + length);
    // The CRC covers type and data but not the length; it is computed with zlib from a zero start.
    if (crc32(0, type_and_data.data(), static_cast<uInt>(type_and_data.size())) != big_endian(png, at + 8 + length)) return {};
    chunks.push_back({std::string(type_and_data.begin(), type_and_data.begin() + 4),
                      {type_and_data.begin() + 4, type_and_data.end()}});
    // For example, an IHDR chunk of 13 data bytes moves on by 25.
    at += 12 + length;
  }
  return chunks;
}

// Deleter that hands the loader back to GObject reference counting.
struct ObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  // Four bytes per pixel, row by row with no padding. Pixel (1, 2) of a 32-wide picture starts at
  // (2 * 32 + 1) * 4 = 260.
  const std::uint8_t* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// Decoded by gdk-pixbuf, the loader the tray uses, independent of the tools that made the file.
Pixels decode_png(std::span<const std::uint8_t> png) {
  std::unique_ptr<GdkPixbufLoader, ObjectUnref> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  Pixels pixels;
  // Any failure returns zero width and height and no pixels, so the caller's size assertions fail
  // instead of reading pixels.
  if (!loader || !gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) ||
      !gdk_pixbuf_loader_close(loader.get(), nullptr)) {
    return pixels;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  // Only pixbufs with an alpha channel are kept, because the tests read the fourth byte of each
  // pixel.
  if (pixbuf == nullptr || gdk_pixbuf_get_n_channels(pixbuf) != 4) return pixels;
  pixels.width = gdk_pixbuf_get_width(pixbuf);
  pixels.height = gdk_pixbuf_get_height(pixbuf);
  const guint8* data = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < pixels.height; ++y) {
    // A pixbuf row can be longer than width * 4, so each row is copied by itself, dropping any
    // padding.
    const guint8* row = data + static_cast<std::ptrdiff_t>(y) * gdk_pixbuf_get_rowstride(pixbuf);
    pixels.rgba.insert(pixels.rgba.end(), row, row + pixels.width * 4);
  }
  return pixels;
}

// Each tray picture must equal its file under icons byte for byte and be a 32 by 32 RGBA PNG of
// exactly three chunks. It must keep a one-pixel transparent border and draw fully opaque pixels
// within 2 of its colour. The four alpha masks must be identical.
TEST(TrayPictures, AreMinimalRgbaPngsDrawnInTheirColour) {
  const struct { TrayPicture picture; const char* name; std::uint8_t r, g, b; } cases[] = {
      {TrayPicture::Gray, "gray", 158, 166, 178},
      {TrayPicture::Red, "red", 242, 69, 69},
      {TrayPicture::Yellow, "yellow", 248, 200, 24},
      {TrayPicture::Green, "green", 34, 200, 95},
  };
  std::vector<std::vector<std::uint8_t>> alphas;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto png = qelm::embedded::tray_picture_png(c.picture);
    EXPECT_EQ(std::string(png.begin(), png.end()), read_source_file(std::string("icons/tray-") + c.name + ".png"));

    const auto chunks = png_chunks(png);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    // IHDR holds width, height, bit depth, colour type, compression, filter and interlace method,
    // 13 bytes in all; byte 12 is the interlace method.
    ASSERT_EQ(chunks[0].data.size(), 13u);
    EXPECT_EQ(big_endian(chunks[0].data, 0), 32u);  // width
    EXPECT_EQ(big_endian(chunks[0].data, 4), 32u);  // height
    EXPECT_EQ(chunks[0].data[8], 8);                // bit depth
    EXPECT_EQ(chunks[0].data[9], 6);                // colour type: RGBA
    EXPECT_EQ(chunks[0].data[12], 0);               // not interlaced

    const Pixels pixels = decode_png(png);
    ASSERT_EQ(pixels.width, 32);
    ASSERT_EQ(pixels.height, 32);
    int opaque = 0, partial = 0;
    std::vector<std::uint8_t> alpha;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const std::uint8_t* p = pixels.at(x, y);
        alpha.push_back(p[3]);
        // The outer ring of pixels: column or row 0 or 31.
        if (x < 1 || x > 30 || y < 1 || y > 30) {
          EXPECT_EQ(p[3], 0) << x << "," << y;
        }
        if (p[3] == 255) {
          ++opaque;
          EXPECT_NEAR(p[0], c.r, 2);
          EXPECT_NEAR(p[1], c.g, 2);
          EXPECT_NEAR(p[2], c.b, 2);
        } else if (p[3] > 0) {
          ++partial;
        }
      }
    }
    EXPECT_GT(opaque, 80);  // a drawing, not a speck
    EXPECT_GT(partial, 50);  // anti-aliased edges
    alphas.push_back(std::move(alpha));
  }
  // Each picture's alpha mask is compared with the first one's.
  for (const auto& alpha : alphas) EXPECT_EQ(alpha, alphas[0]) << "one drawing in four colours";
}

// --- the default window icon

TEST(DefaultWindowIcon, IsBorrowed32x32WithTransparentCorners) {
  // 32 by 32 pixels at four bytes each gives 4096 bytes. Two calls return the same data pointer,
  // which shows the pixels are not copied per call.
  const shell::RgbaImage icon = qelm::embedded::default_window_icon();
  EXPECT_EQ(icon.width(), 32u);
  EXPECT_EQ(icon.height(), 32u);
  ASSERT_EQ(icon.rgba().size(), 4096u);
  EXPECT_EQ(icon.rgba().data(), qelm::embedded::default_window_icon().rgba().data());  // static, not copied

  // The four bytes of one pixel, in row-major order.
  auto pixel = [&](int x, int y) { return icon.rgba().subspan((static_cast<std::size_t>(y) * 32 + x) * 4, 4); };
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;

  // The same pixels as icons/32x32.png, and the picture the description asks for.
  const std::string file = read_source_file("icons/32x32.png");
  const Pixels decoded = decode_png({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
  // The four-iterator std::equal also fails on a length mismatch, so a failed decode with no
  // pixels does not pass.
  EXPECT_TRUE(std::equal(icon.rgba().begin(), icon.rgba().end(), decoded.rgba.begin(), decoded.rgba.end()));
  int green = 0, navy = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const auto p = pixel(x, y);
      // Counts the fully opaque pixels of exactly the two colours checked below.
      if (p[3] == 255 && p[0] == 0x4B && p[1] == 0xF3 && p[2] == 0x64) ++green;
      if (p[3] == 255 && p[0] == 0x11 && p[1] == 0x0C && p[2] == 0x21) ++navy;
    }
  }
  EXPECT_GT(green, 300);
  EXPECT_GT(navy, 50);
  EXPECT_EQ(pixel(16, 1)[3], 255);  // the square fills the canvas between its rounded corners
}

}  // namespace
