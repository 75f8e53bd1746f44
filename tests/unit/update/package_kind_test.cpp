#include "shell/update/package_kind.hpp"

#include <gtest/gtest.h>

#include <map>

#include "update_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using shell::update::detect_installation;
using shell::update::InstallationProbe;
using shell::update::PackageKind;
using shell::update::SpawnProcessRunner;
using update_test::FakePrograms;
using update_test::ScopedPath;
using update_test::TempDir;
using update_test::write_file;

class PackageKindDetection : public testing::Test {
 protected:
  PackageKindDetection() {
    write_file(root_ / "usr/bin/qelm-desktop", "binary");
    fs::create_directories(root_ / "dpkg");
    probe_.getenv = [this](const char* name) -> std::optional<std::string> {
      if (auto it = env_.find(name); it != env_.end()) return it->second;
      return std::nullopt;
    };
    probe_.executable = root_ / "usr/bin/qelm-desktop";
    probe_.package_name = "qelm-desktop";
    probe_.dpkg_info_dir = root_ / "dpkg";
  }
  void dpkg_list(const std::string& file, const std::vector<fs::path>& paths) {
    std::string text = "/.\n/usr\n";
    for (const auto& p : paths) text += p.string() + "\n";
    write_file(root_ / "dpkg" / file, text);
  }

  TempDir root_;
  std::map<std::string, std::string> env_;
  InstallationProbe probe_;
};

TEST_F(PackageKindDetection, AppImageWhenTheRuntimeSaysSo) {
  env_["APPIMAGE"] = "/home/u/Apps/QELM.AppImage";
  dpkg_list("qelm-desktop.list", {probe_.executable});  // the variable wins
  const auto found = detect_installation(probe_);
  EXPECT_EQ(found.kind, PackageKind::AppImage);
  EXPECT_EQ(found.appimage, "/home/u/Apps/QELM.AppImage");

  env_["APPIMAGE"] = "";
  EXPECT_EQ(detect_installation(probe_).kind, PackageKind::Deb);
}

TEST_F(PackageKindDetection, DebWhenOurPackageListsTheExecutable) {
  EXPECT_EQ(detect_installation(probe_).kind, PackageKind::Unknown);

  dpkg_list("other-package.list", {probe_.executable});  // only our own package counts
  EXPECT_EQ(detect_installation(probe_).kind, PackageKind::Unknown);

  dpkg_list("qelm-desktop.list", {root_ / "usr/share/doc/qelm-desktop/copyright"});
  EXPECT_EQ(detect_installation(probe_).kind, PackageKind::Unknown);

  dpkg_list("qelm-desktop:amd64.list", {probe_.executable});
  EXPECT_EQ(detect_installation(probe_).kind, PackageKind::Deb);
}

TEST_F(PackageKindDetection, DebThroughASymlinkedDirectory) {
  // Merged /usr: the package lists "<root>/bin/..." while the process runs "<root>/usr/bin/...".
  fs::create_directory_symlink(root_ / "usr/bin", root_ / "bin");
  dpkg_list("qelm-desktop.list", {root_ / "bin/qelm-desktop"});
  EXPECT_EQ(detect_installation(probe_).kind, PackageKind::Deb);
}

TEST_F(PackageKindDetection, RpmWhenRpmOwnsTheExecutable) {
  FakePrograms fakes;
  fakes.add("rpm", "exit 0");
  ScopedPath path(fakes.bin().string());
  SpawnProcessRunner runner;
  probe_.runner = &runner;
  EXPECT_EQ(detect_installation(probe_).kind, PackageKind::Rpm);
  EXPECT_EQ(fakes.calls(), (std::vector<std::vector<std::string>>{{"rpm", "-qf", probe_.executable.string()}}));

  fakes.add("rpm", "echo 'file is not owned by any package'; exit 1");
  EXPECT_EQ(detect_installation(probe_).kind, PackageKind::Unknown);

  fs::remove(fakes.bin() / "rpm");  // no rpm at all
  EXPECT_EQ(detect_installation(probe_).kind, PackageKind::Unknown);
}

}  // namespace
