/*
 * Tests how a downloads folder is chosen, how server-suggested names are kept inside that folder,
 * how copies are numbered, and how download files are claimed and removed on disk. The ClaimFile
 * fixture gives each test its own temporary directory plus byte-exact read and write helpers. The
 * tests check that a claim makes missing folders, creates an empty file under the next free name
 * and leaves every existing entry untouched. They also check that removal deletes only the very
 * file it claimed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/window/download_file.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// The XDG value is used unless it is empty or names the home folder itself, trailing slashes on
// either side included. In those cases "Downloads" under home is used.
TEST(DownloadFolder, TheDesktopsFolderElseDownloadsInHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/home/ann/Téléchargements", "/home/ann", "/home/ann/Téléchargements"},
      {"/data/incoming", "/home/ann", "/data/incoming"},
      {"", "/home/ann", "/home/ann/Downloads"},           // none at all
      {"/home/ann", "/home/ann", "/home/ann/Downloads"},  // GLib's answer when none is set
      {"/home/ann/", "/home/ann", "/home/ann/Downloads"},
      {"/home/ann", "/home/ann/", "/home/ann/Downloads"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::download_folder(c.xdg, c.home), fs::path(c.expected)) << c.xdg;
}

TEST(DownloadNames, ServerNamesStayInTheFolderAndCopiesAreNumbered) {
  // Both "/" and "\" become "_", so "../../.bashrc" cannot climb out of the folder. Empty or
  // dot-only names become "download", while "/" alone becomes "_".
  const std::pair<const char*, const char*> flattened[] = {
      {"report.csv", "report.csv"},  {"../../.bashrc", ".._.._.bashrc"}, {"a/b\\c.txt", "a_b_c.txt"},
      {"", "download"},              {".", "download"},                  {"..", "download"},
      {"/", "_"},
  };
  for (const auto& [suggested, expected] : flattened) EXPECT_EQ(shell::flatten_file_name(suggested), expected);

  // The number goes before the last dot, so "thesis.final.pdf" keeps ".pdf". A leading-dot name
  // such as ".profile" counts as having no extension, and a trailing dot stays after the number.
  const std::tuple<const char*, unsigned, const char*> numbered[] = {
      {"report.csv", 1, "report (1).csv"},   {"report.csv", 12, "report (12).csv"},
      {"README", 1, "README (1)"},           {".profile", 2, ".profile (2)"},
      {"thesis.final.pdf", 1, "thesis.final (1).pdf"}, {"name.", 1, "name (1)."},
  };
  for (const auto& [name, number, expected] : numbered) EXPECT_EQ(shell::numbered_file_name(name, number), expected);
}

class ClaimFile : public ::testing::Test {
 protected:
  static void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  test_support::TempDir temp_;
  // This reference into temp_ relies on temp_ being declared, and so initialised, first.
  const fs::path& dir_ = temp_.path();
};

TEST_F(ClaimFile, MakesTheFolderAndTakesTheNameWhenFree) {
  auto claimed = shell::claim_free_file(dir_ / "nested" / "Downloads", "report.csv");
  ASSERT_TRUE(claimed) << claimed.error().message;
  EXPECT_EQ(claimed->path, dir_ / "nested" / "Downloads" / "report.csv");
  EXPECT_TRUE(fs::is_regular_file(claimed->path));
  EXPECT_EQ(fs::file_size(claimed->path), 0u);
}

TEST_F(ClaimFile, TakenNamesAreLeftAsTheyAreAndTheNextFreeOneIsTaken) {
  fs::create_directories(dir_);
  write(dir_ / "thesis.pdf", "the only copy");
  write(dir_ / "thesis (1).pdf", "an older download");
  // A dangling link and a directory occupy their names just as files do, so the claim skips past
  // "(3)".
  fs::create_symlink(dir_ / "nowhere", dir_ / "thesis (2).pdf");  // a dangling link is taken too
  fs::create_directory(dir_ / "thesis (3).pdf");

  auto claimed = shell::claim_free_file(dir_, "thesis.pdf");
  ASSERT_TRUE(claimed) << claimed.error().message;
  EXPECT_EQ(claimed->path, dir_ / "thesis (4).pdf");
  EXPECT_EQ(read(dir_ / "thesis.pdf"), "the only copy");
  EXPECT_EQ(read(dir_ / "thesis (1).pdf"), "an older download");
  // The link's target was not created, so the claim did not write through the link.
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));

  // "(4)" now exists, so the next claim moves on to "(5)".
  auto next = shell::claim_free_file(dir_, "thesis.pdf");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->path, dir_ / "thesis (5).pdf");
}

TEST_F(ClaimFile, RemovalTakesOnlyTheClaimedFile) {
  auto claimed = shell::claim_free_file(dir_, "a.bin");
  ASSERT_TRUE(claimed);
  write(claimed->path, "partial");
  shell::remove_claimed_file(*claimed);
  EXPECT_FALSE(fs::exists(claimed->path));
  shell::remove_claimed_file(*claimed);  // already gone: nothing to do

  // Another file put under the same name since is not this download's to remove.
  auto again = shell::claim_free_file(dir_, "b.bin");
  ASSERT_TRUE(again);
  // The file replacing the claimed one has another inode, so removal must tell files apart by
  // identity, not by name.
  write(dir_ / "keep", "someone else's");  // made while the claimed one still exists: another inode
  fs::rename(dir_ / "keep", again->path);
  shell::remove_claimed_file(*again);
  EXPECT_EQ(read(again->path), "someone else's");
}

TEST_F(ClaimFile, AFolderThatCannotBeMadeIsAnError) {
  // A regular file stands where a parent folder must be made, so the claim fails. The file lies
  // outside the temporary directory and is removed by hand.
  write(dir_.string() + "-file", "");
  auto claimed = shell::claim_free_file(fs::path(dir_.string() + "-file") / "Downloads", "x");
  EXPECT_FALSE(claimed);
  fs::remove(dir_.string() + "-file");
}

}  // namespace
