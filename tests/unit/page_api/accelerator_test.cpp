/*
 * Checks gtk_accelerator, which turns page accelerator strings into GTK accelerator strings or
 * errors whose message names the first bad part.
 */
#include "shell/page_api/accelerator.hpp"

#include <gtest/gtest.h>

namespace shell::page_api {
namespace {

// The table shows aliases folding together (CmdOrCtrl, CommandOrControl, Control and Ctrl become
// <Control>; Option becomes <Alt>), a repeated modifier kept once, spaces around '+' ignored, and
// "Ctrl++" read as the plus key.
TEST(Accelerator, PageFormsBecomeGtkForms) {
  const std::pair<const char*, const char*> table[] = {
      {"CmdOrCtrl+Shift+Q", "<Control><Shift>q"},
      {"ctrl + alt + Delete", "<Control><Alt>Delete"},
      {"Super+KeyA", "<Super>a"},
      {"Alt+Digit1", "<Alt>1"},
      {"F12", "F12"},
      {"Shift+ArrowUp", "<Shift>Up"},
      {"CommandOrControl+,", "<Control>comma"},
      {"Ctrl++", "<Control>plus"},
      {"Control+Ctrl+S", "<Control>s"},
      {"Option+PageDown", "<Alt>Page_Down"},
  };
  for (const auto& [page, gtk] : table) EXPECT_EQ(gtk_accelerator(page).value_or("<error>"), gtk) << page;
}

TEST(Accelerator, RefusesWhatNamesNoKey) {
  const std::pair<const char*, const char*> table[] = {
      {"", "invalid accelerator ``: it names no key"},
      {"Ctrl+", "invalid accelerator `Ctrl+`: it names no key"},
      {"Ctrl+Shift", "invalid accelerator `Ctrl+Shift`: it names no key"},
      {"Hyper+Q", "invalid accelerator `Hyper+Q`: unknown modifier `Hyper`"},
      {"Ctrl+F25", "invalid accelerator `Ctrl+F25`: unknown key `F25`"},
      {"Ctrl+Q+W", "invalid accelerator `Ctrl+Q+W`: unknown modifier `Q`"},
      {"Ctrl+\xc3\xa9", "invalid accelerator `Ctrl+\xc3\xa9`: unknown key `\xc3\xa9`"},
  };
  for (const auto& [page, message] : table) {
    auto result = gtk_accelerator(page);
    // gtest only evaluates the streamed *result when the assertion fails, which is when a value
    // exists.
    ASSERT_FALSE(result) << page << " -> " << *result;
    EXPECT_EQ(result.error().message, message);
  }
}

}  // namespace
}  // namespace shell::page_api
