/*
 * Tests the folder that holds tray icon pictures. `IconFolder::create` makes a private folder,
 * named after a cleaned label, under a given parent, or by default under XDG_RUNTIME_DIR or /tmp.
 * `write_png` stores each picture under a new name, `file_of` maps that name back to a path, and
 * `remove_all_but` prunes older pictures. The folder and its files are deleted when the last owner
 * is destroyed, so a moved-from object must delete nothing.
 */
#include "shell/tray/icon_folder.hpp"
#include "tests/unit/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Uses lstat, so a symlink's own mode is read rather than its target's; masking with 07777 keeps
// the permission bits plus setuid, setgid and sticky, so 0700 fails if any of those is set.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes; a missing file gives an empty string, since the stream just
  // fails.
  return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  // A set, so the comparison ignores the order in which the directory lists entries.
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A scratch parent folder and a saved XDG_RUNTIME_DIR, both put back afterwards.
class IconFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    // An unset variable leaves `saved_runtime_` empty, which makes TearDown unset it again rather
    // than set it to an empty string.
    if (const char* v = std::getenv("XDG_RUNTIME_DIR")) saved_runtime_ = v;
  }
  void TearDown() override {
    if (saved_runtime_) ::setenv("XDG_RUNTIME_DIR", saved_runtime_->c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
  }
  test_support::TempDir temp_;
  // Bound in declaration order, so `temp_` must stay declared above this reference or it would
  // bind to an unconstructed object.
  const fs::path& parent_ = temp_.path();
  std::optional<std::string> saved_runtime_;
};

TEST_F(IconFolderTest, IsPrivateAndGoesAwayWithItsFiles) {
  fs::path made;
  {
    auto folder = shell::IconFolder::create("qelm-tray", parent_);
    ASSERT_TRUE(folder.has_value()) << folder.error().message;
    // Copied out because the folder object is gone by the final check.
    made = folder->path();
    EXPECT_EQ(made.parent_path(), parent_);
    EXPECT_TRUE(made.filename().string().starts_with("qelm-tray-"));
    EXPECT_EQ(mode_of(made), 0700u);
    auto name = folder->write_png(std::vector<std::uint8_t>{1, 2, 3});
    ASSERT_TRUE(name.has_value()) << name.error().message;
    EXPECT_TRUE(fs::exists(folder->file_of(*name)));
  }
  // The scope above has ended, so the destructor has deleted the folder even though it still held
  // a written picture.
  EXPECT_FALSE(fs::exists(made));
}

TEST_F(IconFolderTest, EachPictureGetsANewNameAndOldOnesCanBeDropped) {
  auto folder = shell::IconFolder::create("tray", parent_);
  ASSERT_TRUE(folder.has_value());
  auto first = folder->write_png(std::vector<std::uint8_t>{'a'});
  auto second = folder->write_png(std::vector<std::uint8_t>{'b', 'b'});
  auto third = folder->write_png(std::vector<std::uint8_t>{'a'});  // same bytes, still a new name
  ASSERT_TRUE(first && second && third);
  // Three names from three writes, with no two alike, shows that names don't come from the
  // content.
  EXPECT_EQ(std::set<std::string>({*first, *second, *third}).size(), 3u);
  EXPECT_EQ(read_file(folder->file_of(*second)), "bb");
  EXPECT_EQ(mode_of(folder->file_of(*second)), 0600u);

  // A file the folder did not write is left alone.
  std::ofstream(folder->path() / "other.txt") << "x";
  // Everything but `*second` that the folder wrote, here `*first` and `*third`, is deleted.
  folder->remove_all_but(*second);
  EXPECT_EQ(names_in(folder->path()), (std::set<std::string>{*second + ".png", "other.txt"}));
}

TEST_F(IconFolderTest, LabelCannotLeaveTheParentFolder) {
  auto folder = shell::IconFolder::create("../../etc/x y", parent_);
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->path().parent_path(), parent_);
  // Dots, slashes and the space are dropped, leaving "etcxy", so the folder can't climb out of
  // `parent_`; a label with nothing left, like "///", falls back to "tray".
  EXPECT_TRUE(folder->path().filename().string().starts_with("etcxy-"));
  EXPECT_EQ(shell::safe_file_label("///"), "tray");
}

TEST_F(IconFolderTest, DefaultParentIsTheRuntimeFolderElseTmp) {
  ::setenv("XDG_RUNTIME_DIR", parent_.c_str(), 1);
  {
    auto folder = shell::IconFolder::create("tray");
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(folder->path().parent_path(), parent_);
  }
  // Each value is passed over as a parent: empty, not absolute, or not existing. Every one ends up
  // in /tmp.
  for (const char* unusable : {"", "relative/dir", "/nonexistent-runtime-dir-for-test"}) {
    ::setenv("XDG_RUNTIME_DIR", unusable, 1);
    auto folder = shell::IconFolder::create("tray");
    ASSERT_TRUE(folder.has_value()) << unusable;
    EXPECT_EQ(folder->path().parent_path(), fs::path("/tmp")) << unusable;
  }
}

TEST_F(IconFolderTest, MovedFolderIsRemovedOnceByItsLastOwner) {
  auto folder = shell::IconFolder::create("tray", parent_);
  ASSERT_TRUE(folder.has_value());
  const fs::path made = folder->path();
  std::optional<shell::IconFolder> moved(std::move(*folder));
  { auto gone = std::move(folder); }  // the moved-from shell removes nothing
  EXPECT_TRUE(fs::exists(made));
  auto name = moved->write_png(std::vector<std::uint8_t>{1});
  EXPECT_TRUE(name.has_value());
  moved.reset();
  EXPECT_FALSE(fs::exists(made));
}

TEST_F(IconFolderTest, UnwritableParentIsAnError) {
  auto folder = shell::IconFolder::create("tray", parent_ / "missing");
  ASSERT_FALSE(folder.has_value());
  // A parent that doesn't exist is not created on demand.
  EXPECT_NE(folder.error().message.find("icon folder"), std::string::npos);
}

}  // namespace
