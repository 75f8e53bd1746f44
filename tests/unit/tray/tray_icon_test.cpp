// What can be checked without a display; the tray on a desktop is tested by tray_demo_test.py.
#include "shell/tray/tray_icon.hpp"

#include <gtest/gtest.h>

#include "shell/tray/indicator_library.hpp"

namespace {

// Needs the indicator library installed on the test machine; `set_menu` being resolved shows that
// symbols were looked up, not just the file opened.
TEST(IndicatorLibrary, LoadsTheInstalledLibrary) {
  const auto& lib = shell::indicator_library();
  ASSERT_TRUE(lib.has_value()) << lib.error().message;
  EXPECT_EQ(lib->file, "libayatana-appindicator3.so.1");
  EXPECT_NE(lib->set_menu, nullptr);
}

// The first name doesn't load at all. The second loads but lacks the needed symbol, so the message
// must name each attempt with its own reason.
TEST(IndicatorLibrary, FailureNamesEveryTry) {
  const char* const missing[] = {"libno-such-indicator.so.1", "libm.so.6"};
  auto lib = shell::load_indicator_library(missing);
  ASSERT_FALSE(lib.has_value());
  const auto& text = lib.error().message;
  EXPECT_NE(text.find("cannot load the application indicator library"), std::string::npos) << text;
  EXPECT_NE(text.find("libno-such-indicator.so.1"), std::string::npos) << text;
  EXPECT_NE(text.find("libm.so.6 lacks app_indicator_new_with_path"), std::string::npos) << text;

  // An empty list of names is a failure, not an empty success.
  EXPECT_FALSE(shell::load_indicator_library({}).has_value());
}

// Runs without a display, so creation fails at the display step. Options without `id` fail with a
// message naming it instead.
TEST(TrayIcon, CreationWithoutADisplayIsAnError) {
  std::vector<std::uint8_t> pixels(4 * 4 * 4, 255);
  shell::TrayIconOptions options;
  options.id = "tray-test";
  options.icon = shell::RgbaImage::owned(pixels, 4, 4);
  options.menu.item("a", "A");
  auto tray = shell::TrayIcon::create(std::move(options));
  ASSERT_FALSE(tray.has_value());
  EXPECT_NE(tray.error().message.find("display"), std::string::npos) << tray.error().message;

  shell::TrayIconOptions unnamed;
  unnamed.icon = shell::RgbaImage::owned(pixels, 4, 4);
  auto nameless = shell::TrayIcon::create(std::move(unnamed));
  ASSERT_FALSE(nameless.has_value());
  EXPECT_NE(nameless.error().message.find("id"), std::string::npos);
}

}  // namespace
