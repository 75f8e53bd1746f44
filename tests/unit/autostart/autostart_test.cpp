/*
 * Tests Autostart, which writes, checks and removes a desktop entry in the autostart folder under
 * the configuration base directory. Every test runs in AutostartTest, which points XDG_CONFIG_HOME
 * at a fresh temporary directory and restores XDG_CONFIG_HOME, HOME and APPIMAGE afterwards, so a
 * case may change them freely. The cases cover the exact bytes written for plain and escaped
 * names, repeated enable and disable, entries hidden by Hidden or X-GNOME-Autostart-enabled, the
 * fallback from XDG_CONFIG_HOME to HOME/.config, refused names and commands that leave no file
 * behind, and which path the running program reports for itself.
 */
#include "shell/autostart/autostart.hpp"
#include "tests/unit/support/temp_dir.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using shell::Autostart;

// Returns nullopt for an unset variable, which keeps it apart from one set to the empty string, so
// it can later be restored exactly.
std::optional<std::string> getenv_opt(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// Inverse of getenv_opt: nullopt unsets the variable, and any other value, including the empty
// string, is set with overwrite.
void setenv_opt(const char* name, const std::optional<std::string>& value) {
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A private configuration base directory for each test; the environment is put back after.
class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These are saved before anything changes; TearDown puts each back, and unsets those that were
    // unset.
    saved_xdg_ = getenv_opt("XDG_CONFIG_HOME");
    saved_home_ = getenv_opt("HOME");
    saved_appimage_ = getenv_opt("APPIMAGE");
    config_ = root_ / "config";
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override {
    setenv_opt("XDG_CONFIG_HOME", saved_xdg_);
    setenv_opt("HOME", saved_home_);
    setenv_opt("APPIMAGE", saved_appimage_);
  }

  fs::path entry() const { return config_ / "autostart" / "QELM.desktop"; }

  test_support::TempDir temp_;
  // Members are initialised in declaration order, so temp_ exists before this reference to its
  // path is taken.
  const fs::path& root_ = temp_.path();
  fs::path config_;
  std::optional<std::string> saved_xdg_, saved_home_, saved_appimage_;
};

TEST_F(AutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
  Autostart autostart("QELM", "/opt/QELM/qelm-desktop", {});
  EXPECT_EQ(autostart.is_enabled(), false);
  ASSERT_TRUE(autostart.enable().has_value());
  EXPECT_EQ(read_file(entry()),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=QELM\nComment=QELM startup script\n"
            "Exec=/opt/QELM/qelm-desktop\nStartupNotify=false\nTerminal=false\n");
  EXPECT_EQ(autostart.is_enabled(), true);
  // Enabling twice leaves one entry and no stray temporary files.
  ASSERT_TRUE(autostart.enable().has_value());
  // Counts every entry in the autostart folder, so a temporary file left by the second enable
  // would make this 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(entry().parent_path()), fs::directory_iterator()), 1);

  ASSERT_TRUE(autostart.disable().has_value());
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(autostart.is_enabled(), false);
  EXPECT_TRUE(autostart.disable().has_value()) << "disabling what is not there succeeds";
}

// The entry's bytes, key by key in this order, for names and commands that need escaping.
TEST_F(AutostartTest, WritesTheEntryByteForByte) {
  struct Case {
    const char* name;
    const char* exec_path;
    std::vector<std::string> args;
    const char* file;
    std::string text;
  };
  // In the second case only the first of the two leading spaces becomes \s and the backslash is
  // doubled in Name and Comment. The file name keeps the raw name. In Exec, the path containing a
  // space and both awkward arguments are quoted, and the empty argument is written as "".
  const Case cases[] = {
      {"QELM", "/opt/q", {"--minimized"}, "QELM.desktop",
       "[Desktop Entry]\nType=Application\nVersion=1.0\nName=QELM\nComment=QELM startup script\n"
       "Exec=/opt/q --minimized\nStartupNotify=false\nTerminal=false\n"},
      {"  Q\\E", "/a b/c", {"", "y z"}, "  Q\\E.desktop",
       "[Desktop Entry]\nType=Application\nVersion=1.0\nName=\\s Q\\\\E\nComment=\\s Q\\\\E startup script\n"
       "Exec=\"/a b/c\" \"\" \"y z\"\nStartupNotify=false\nTerminal=false\n"},
  };
  for (const auto& c : cases) {
    Autostart autostart(c.name, c.exec_path, c.args);
    ASSERT_TRUE(autostart.enable().has_value()) << c.name;
    EXPECT_EQ(read_file(config_ / "autostart" / c.file), c.text) << c.name;
    EXPECT_EQ(autostart.is_enabled(), true) << c.name;
  }
}

TEST_F(AutostartTest, ExecLineOfAnAwkwardPathIsQuoted) {
  Autostart autostart("QELM", "/home/u/My \"Apps\"/$x/QELM 100%.AppImage", {});
  ASSERT_TRUE(autostart.enable().has_value());
  // In the file, the quotes and the dollar sign inside the quoted path carry two backslashes:
  // key-file unescaping removes one and the Exec quoting needs the other. The % is written as %%.
  EXPECT_NE(read_file(entry()).find("\nExec=" R"("/home/u/My \\"Apps\\"/\\$x/QELM 100%%.AppImage")" "\n"),
            std::string::npos);
}

TEST_F(AutostartTest, AnEntryThatHidesItselfIsNotEnabledUntilRewritten) {
  Autostart autostart("QELM", "/opt/QELM/qelm-desktop", {});
  fs::create_directories(entry().parent_path());
  // Either key switches the entry off even though the file exists.
  for (const char* hiding : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nExec=/x\n" << hiding << "\n";
    EXPECT_EQ(autostart.is_enabled(), false) << hiding;
  }
  // Hidden=false hides nothing, so an entry the test wrote itself, with a different Exec, still
  // counts as enabled.
  std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nExec=/x\nHidden=false\n";
  EXPECT_EQ(autostart.is_enabled(), true);
  std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nExec=/x\nHidden=true\n";
  // enable rewrites an existing hidden entry, so is_enabled becomes true afterwards.
  ASSERT_TRUE(autostart.enable().has_value());
  EXPECT_EQ(autostart.is_enabled(), true);
}

TEST_F(AutostartTest, FollowsTheConfigurationBaseDirectory) {
  struct Case {
    const char* name;
    std::optional<std::string> xdg;
    fs::path expected_base;
  };
  const fs::path home = root_ / "home";
  // Only an absolute XDG_CONFIG_HOME is used, and it is created when missing. Relative, empty or
  // unset values fall back to HOME/.config, with HOME pointed below the temporary root.
  const Case cases[] = {
      {"absolute XDG_CONFIG_HOME, created as needed", (root_ / "deep" / "er").string(), root_ / "deep" / "er"},
      {"relative XDG_CONFIG_HOME is ignored", std::string("relative"), home / ".config"},
      {"empty XDG_CONFIG_HOME is ignored", std::string(), home / ".config"},
      {"unset XDG_CONFIG_HOME", std::nullopt, home / ".config"},
  };
  setenv("HOME", home.c_str(), 1);
  for (const auto& c : cases) {
    setenv_opt("XDG_CONFIG_HOME", c.xdg);
    Autostart autostart("QELM", "/opt/QELM/qelm-desktop", {});
    EXPECT_EQ(autostart.entry_path(), c.expected_base / "autostart" / "QELM.desktop") << c.name;
    ASSERT_TRUE(autostart.enable().has_value()) << c.name;
    EXPECT_TRUE(fs::exists(c.expected_base / "autostart" / "QELM.desktop")) << c.name;
    // Three cases share HOME/.config, so each removes its entry before the next case runs.
    ASSERT_TRUE(autostart.disable().has_value()) << c.name;
  }
}

TEST_F(AutostartTest, RefusesWhatCannotBeWrittenAndLeavesNoFile) {
  struct Case {
    const char* name;
    std::string app_name;
    std::string exec;
  };
  // Each case must make enable fail with a non-empty message. The causes are an empty program, a
  // program containing = or invalid UTF-8, and an app name that is empty, contains a slash or a
  // line break, or climbs out of the folder.
  const Case cases[] = {
      {"unknown program", "QELM", ""},
      {"program name with =", "QELM", "/a/x=y"},
      {"program name not UTF-8", "QELM", "/a/\xff"},
      {"app name leaves the folder", "../QELM", "/opt/q"},
      {"app name with a slash", "a/b", "/opt/q"},
      {"empty app name", "", "/opt/q"},
      {"app name with a line break", "QE\nLM", "/opt/q"},
  };
  for (const auto& c : cases) {
    Autostart autostart(c.app_name, c.exec, {});
    auto enabled = autostart.enable();
    ASSERT_FALSE(enabled.has_value()) << c.name;
    EXPECT_FALSE(enabled.error().message.empty()) << c.name;
  }
  std::error_code error;
  // No refused case may leave a file: the autostart folder is missing or empty, and no
  // QELM.desktop appears in the temporary root.
  EXPECT_TRUE(!fs::exists(config_ / "autostart") || fs::is_empty(config_ / "autostart"));
  EXPECT_FALSE(fs::exists(root_ / "QELM.desktop", error));
}

TEST_F(AutostartTest, ReportsAFolderThatCannotBeMade) {
  fs::create_directories(config_);
  // A plain file stands where the autostart folder belongs, so the folder cannot be created;
  // enable must report that, and is_enabled stays false.
  std::ofstream(config_ / "autostart") << "a file where the folder belongs";
  Autostart autostart("QELM", "/opt/QELM/qelm-desktop", {});
  EXPECT_FALSE(autostart.enable().has_value());
  EXPECT_EQ(autostart.is_enabled(), false);
}

TEST_F(AutostartTest, CurrentExecPathPrefersAnAbsoluteAppImage) {
  // This is the test binary's own path, which is expected whenever APPIMAGE is not used.
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  struct Case {
    std::optional<std::string> appimage;
    std::string expected;
  };
  // APPIMAGE wins only when it holds an absolute path; unset, empty and relative values fall back
  // to /proc/self/exe.
  const Case cases[] = {
      {std::nullopt, exe},
      {std::string("/home/u/Apps/QELM.AppImage"), "/home/u/Apps/QELM.AppImage"},
      {std::string(), exe},
      {std::string("QELM.AppImage"), exe},
  };
  for (const auto& c : cases) {
    setenv_opt("APPIMAGE", c.appimage);
    EXPECT_EQ(Autostart::current_exec_path(), c.expected) << c.appimage.value_or("(unset)");
  }
}

}  // namespace
