/*
 * Tests installing an update over an AppImage. `install` verifies bytes with test minisign keys
 * and calls `install_update`, which either writes them as the AppImage itself or, for a
 * gzip-compressed tar, takes the AppImage out of the archive. The tests check that the target is
 * replaced by a rename (a new inode), not rewritten in place, with its mode carried over and a
 * symlink kept. They also check that nothing is left beside it and that a refused archive leaves
 * the old file untouched. `tar_gz` builds archives with the real tar, so GNU, pax and ustar
 * layouts are all covered.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "shell/update/appimage_archive.hpp"
#include "shell/update/installer.hpp"
#include "update_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using shell::update::Installation;
using shell::update::install_update;
using shell::update::PackageKind;
using shell::update::SpawnProcessRunner;
using update_test::file_mode;
using update_test::MinisignKeys;
using update_test::read_file;
using update_test::run_tool;
using update_test::TempDir;
using update_test::write_file;

const std::string kOld = "#!/bin/sh\necho old\n";
// Over 64 KiB long, so the content is larger than a single small read.
const std::string kNew = std::string("\x7f" "ELF\x02\x01\x01\0AI\x02 new appimage", 24) + std::string(70000, 'n');

ino_t inode_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_ino;
}

// Sorted, so a single expected name compares equal whatever order the directory gives.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class AppImageInstall : public testing::Test {
 protected:
  static void SetUpTestSuite() { keys_ = new MinisignKeys(); }
  static void TearDownTestSuite() { delete keys_; }

  fs::path make_appimage(unsigned mode) {
    const fs::path target = dir_ / "QELM-x86_64.AppImage";
    write_file(target, kOld);
    ::chmod(target.c_str(), mode);
    return target;
  }
  shell::Result<void> install(const std::string& bytes, const fs::path& target) {
    // The package is verified before installing, so every test goes through the same signature
    // check as a real update.
    return install_update(keys_->verified(bytes), "0.2.0", Installation{PackageKind::AppImage, target}, runner_);
  }
  // A .tar.gz made by the real tar from files under a fresh source dir.
  std::string tar_gz(const std::vector<std::pair<std::string, std::string>>& files,
                     const std::vector<std::string>& extra_tar_args = {}) {
    TempDir source;
    // Files go under source/in and the archive beside it, so the archive never includes itself;
    // extra tar options come before the names.
    std::vector<std::string> argv{"tar", "-czf", (source / "out.tar.gz").string(), "-C", (source / "in").string()};
    argv.insert(argv.end(), extra_tar_args.begin(), extra_tar_args.end());
    for (const auto& [name, content] : files) {
      write_file(source / "in" / name, content);
      argv.push_back(name);
    }
    run_tool(argv);
    // Read before returning, since `source` is deleted when it goes out of scope.
    return read_file(source / "out.tar.gz");
  }

  static MinisignKeys* keys_;
  TempDir dir_;
  SpawnProcessRunner runner_;
};
MinisignKeys* AppImageInstall::keys_ = nullptr;

TEST_F(AppImageInstall, ReplacesThePlainFileAtomicallyKeepingItsMode) {
  const struct {
    unsigned before, after;
  } modes[] = {{0755, 0755}, {0700, 0700}, {0644, 0755}, {0640, 0750}, {0600, 0700}, {04755, 0755}};
  for (const auto& m : modes) {
    const fs::path target = make_appimage(m.before);
    const ino_t old_inode = inode_of(target);
    auto installed = install(kNew, target);
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(read_file(target), kNew);
    EXPECT_EQ(file_mode(target), m.after) << std::oct << m.before;
    EXPECT_NE(inode_of(target), old_inode) << "written in place rather than renamed over";
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"QELM-x86_64.AppImage"});
    // Removed so the next round's `make_appimage` starts from an empty folder.
    fs::remove(target);
  }
}

TEST_F(AppImageInstall, ReplacesTheFileBehindASymlink) {
  const fs::path target = make_appimage(0755);
  const fs::path link = dir_ / "current.AppImage";
  fs::create_symlink(target, link);
  // The link is passed as the target; the file it points to is replaced and the link itself stays
  // a symlink.
  ASSERT_TRUE(install(kNew, link));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(target), kNew);
}

TEST_F(AppImageInstall, APackageWithoutTheWholeGzipMagicIsTheAppImageItself) {
  // None of these starts with the full two-byte gzip magic, so each, even the empty one, is
  // installed byte for byte as it is.
  const std::string packages[] = {"", std::string("\x1f"), std::string("\x1f\x8c") + kNew,
                                  std::string("\x8b\x1f") + kNew};
  for (const std::string& package : packages) {
    const fs::path target = make_appimage(0755);
    auto installed = install(package, target);
    ASSERT_TRUE(installed) << package.size() << ": " << installed.error().message;
    EXPECT_EQ(read_file(target), package);
    fs::remove(target);
  }
}

TEST_F(AppImageInstall, TakesTheAppImageOutOfATarGz) {
  const fs::path target = make_appimage(0755);
  const std::string archive = tar_gz({{"README.txt", "read me"},
                                      {"sub/QELM_1.0.0_amd64.AppImage", kNew},
                                      {"second.AppImage", "not this one"}});
  auto installed = install(archive, target);
  ASSERT_TRUE(installed) << installed.error().message;
  // The content of sub/QELM_1.0.0_amd64.AppImage is expected, even though second.AppImage also
  // ends in .AppImage.
  EXPECT_EQ(read_file(target), kNew);
  EXPECT_EQ(file_mode(target), 0755u);
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"QELM-x86_64.AppImage"});
}

TEST_F(AppImageInstall, TakesTheOnlyFileOfATarGz) {
  const fs::path target = make_appimage(0755);
  // A lone file is taken even though its name has no AppImage suffix.
  ASSERT_TRUE(install(tar_gz({{"qelm", kNew}}), target));
  EXPECT_EQ(read_file(target), kNew);
}

TEST_F(AppImageInstall, ReadsLongNamesInGnuAndPaxArchives) {
  const std::string long_dir(120, 'd');
  for (const char* format : {"--format=gnu", "--format=pax", "--format=ustar"}) {
    const fs::path target = make_appimage(0755);
    // The 120-character directory is too long for a plain tar name field, so GNU and pax store it
    // in extra header entries that the reader must follow; ustar gets a short name.
    const std::string name = std::string(format) == "--format=ustar" ? "d/QELM.AppImage" : long_dir + "/QELM.AppImage";
    auto installed = install(tar_gz({{"a.txt", "a"}, {name, kNew}, {"b.txt", "b"}}, {format}), target);
    ASSERT_TRUE(installed) << format << ": " << installed.error().message;
    EXPECT_EQ(read_file(target), kNew) << format;
  }
}

TEST_F(AppImageInstall, RefusesArchivesWithoutAClearAppImageAndLeavesTheFile) {
  const fs::path target = make_appimage(0755);
  // Two files and no AppImage name, so nothing can be chosen.
  std::string two_files = tar_gz({{"a", "a"}, {"b", kNew}});
  std::string truncated = tar_gz({{"x.AppImage", kNew}});
  truncated.resize(truncated.size() / 2);
  std::string garbage = tar_gz({{"x.AppImage", kNew}});
  garbage[garbage.size() / 2] ^= 0x55;
  for (const std::string* bad : {&two_files, &truncated, &garbage}) {
    EXPECT_FALSE(install(*bad, target));
    // Each refusal leaves the old content and no temporary files in the folder.
    EXPECT_EQ(read_file(target), kOld);
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"QELM-x86_64.AppImage"});
  }
}

TEST_F(AppImageInstall, RefusesAMissingTarget) {
  // The target must already exist; nothing is created in its place.
  EXPECT_FALSE(install(kNew, dir_ / "gone.AppImage"));
  EXPECT_TRUE(names_in(dir_.path()).empty());
}

TEST(TarReader, RefusesDamagedHeadersAndOversizedArchives) {
  TempDir dir;
  write_file(dir / "in/x.AppImage", "payload");
  run_tool({"tar", "-cf", (dir / "plain.tar").string(), "-C", (dir / "in").string(), "x.AppImage"});
  const std::string tar = read_file(dir / "plain.tar");
  ASSERT_EQ(shell::update::appimage_from_tar(tar).value(), "payload");

  std::string damaged = tar;
  // Byte 10 is inside the 100-byte name field, and the header checksum no longer matches.
  damaged[10] ^= 0x20;  // inside the name: the checksum no longer fits
  EXPECT_FALSE(shell::update::appimage_from_tar(damaged));

  std::string oversized = tar;  // a size field past the end of the archive
  // The size field starts at byte 124; eleven octal 7s give 2^33 - 1 bytes, far past this small
  // archive.
  std::memcpy(oversized.data() + 124, "77777777777", 11);
  unsigned sum = 0;
  // The checksum is the byte sum of the 512-byte header with its own 8 bytes at 148 counted as
  // spaces, so it is recomputed here and only the size is wrong.
  for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(oversized[i]);
  std::snprintf(oversized.data() + 148, 8, "%06o", sum);
  EXPECT_FALSE(shell::update::appimage_from_tar(oversized));

  run_tool({"gzip", "-k", (dir / "plain.tar").string()});
  const std::string gz = read_file(dir / "plain.tar.gz");
  EXPECT_TRUE(shell::update::gunzip(gz, tar.size()));
  // The second argument caps the unpacked size: exactly the tar's size passes, one byte less is
  // refused.
  EXPECT_FALSE(shell::update::gunzip(gz, tar.size() - 1));
}

}  // namespace
