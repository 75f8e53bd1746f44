/*
 * Tests how detect_installation decides whether the running executable came from an AppImage, a
 * deb or an rpm. Fake dpkg-query and rpm programs are placed first on PATH, and they record their
 * arguments. A deb is reported only when dpkg-query names the probed package as the owner of this
 * same file. An AppImage path in the probe short-circuits both tools. A final test runs the
 * system's real dpkg-query when it exists.
 */
#include "shell/update/package_kind.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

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

// Detection against fake package tools that record how they were asked.
class PackageKindDetection : public testing::Test {
 protected:
  // A real file under a temporary root stands in for the executable, so path comparisons resolve
  // against an existing file.
  PackageKindDetection() {
    write_file(root_ / "usr/bin/qelm-desktop", "binary");
    probe_.process.executable = root_ / "usr/bin/qelm-desktop";
    probe_.package_name = "qelm-desktop";
    probe_.runner = &runner_;
  }
  // dpkg-query prints `lines` (with the root folder for "ROOT") and succeeds, or fails as when
  // nothing matches.
  void dpkg_says(const std::string& lines) {
    // An empty answer makes dpkg-query fail with status 1 and an error on stderr, as it does when
    // nothing matches.
    if (lines.empty()) {
      fakes_.add("dpkg-query", "echo \"dpkg-query: no path found matching pattern $2\" >&2; exit 1");
      return;
    }
    std::string text = lines;
    // Replaces every "ROOT" with the temporary root, so answers name the probed file's real path.
    for (std::size_t at; (at = text.find("ROOT")) != std::string::npos;) text.replace(at, 4, root_.path().string());
    write_file(fakes_.log() / "dpkg-answer", text);
    // Printing the answer from a file with cat keeps quotes, backslashes and wildcards out of the
    // shell script text.
    fakes_.add("dpkg-query", "/bin/cat '" + (fakes_.log() / "dpkg-answer").string() + "'");
  }
  PackageKind kind() { return detect_installation(probe_).kind; }

  TempDir root_;
  FakePrograms fakes_;
  // Members are built in declaration order, so fakes_ exists before path_ reads its bin folder.
  // path_ puts only the fakes on PATH.
  ScopedPath path_{fakes_.bin().string()};
  SpawnProcessRunner runner_;
  InstallationProbe probe_;
};

TEST_F(PackageKindDetection, AppImageWhenTheRuntimeSaysSo) {
  // dpkg-query would claim the file, but a set AppImage path must win and leave the calls list
  // empty.
  dpkg_says("qelm-desktop: ROOT/usr/bin/qelm-desktop\n");  // the AppImage wins
  probe_.process.appimage = "/home/u/Apps/QELM.AppImage";
  const auto found = detect_installation(probe_);
  EXPECT_EQ(found.kind, PackageKind::AppImage);
  EXPECT_EQ(found.appimage, "/home/u/Apps/QELM.AppImage");
  EXPECT_TRUE(fakes_.calls().empty()) << "no package tool is asked about an AppImage";

  probe_.process.appimage.clear();
  const auto deb = detect_installation(probe_);
  EXPECT_EQ(deb.kind, PackageKind::Deb);
  EXPECT_EQ(deb.package_name, "qelm-desktop");
}

TEST_F(PackageKindDetection, DebOnlyWhenOurPackageOwnsTheExecutable) {
  struct Case {
    const char* what;
    std::string answer;
    PackageKind kind;
  };
  const Case cases[] = {
      {"no package owns a file of that name", "", PackageKind::Unknown},
      {"another package owns it", "qelm-other: ROOT/usr/bin/qelm-desktop\n", PackageKind::Unknown},
      {"our package owns another file of that name",
       "qelm-desktop: /usr/share/doc/qelm-desktop\nqelm-desktop: ROOT/opt/qelm-desktop\n", PackageKind::Unknown},
      {"a package whose name starts like ours", "qelm-desktop-data: ROOT/usr/bin/qelm-desktop\n", PackageKind::Unknown},
      {"a diversion names our package", "diversion by qelm-desktop from: ROOT/usr/bin/qelm-desktop\n",
       PackageKind::Unknown},
      {"ours", "qelm-desktop: /usr/share/doc/qelm-desktop\nqelm-desktop: ROOT/usr/bin/qelm-desktop\n",
       PackageKind::Deb},
      {"ours among several, multi-arch", "qelm-other, qelm-desktop:amd64: ROOT/usr/bin/qelm-desktop\n",
       PackageKind::Deb},
      {"diverted, still ours",
       "diversion by x from: ROOT/usr/bin/qelm-desktop\nqelm-desktop: ROOT/usr/bin/qelm-desktop\n", PackageKind::Deb},
  };
  // Each case installs a new fake dpkg-query before detection runs, so cases do not share answers.
  for (const auto& c : cases) {
    dpkg_says(c.answer);
    EXPECT_EQ(kind(), c.kind) << c.what;
  }
  // dpkg's records are read through its tool only, with the executable's name as a pattern.
  EXPECT_EQ(fakes_.calls().front(), (std::vector<std::string>{"dpkg-query", "-S", "*/qelm-desktop"}));
}

TEST_F(PackageKindDetection, DebListedUnderAnotherPathToTheSameFile) {
  // Merged /usr: the package lists "<root>/bin/..." while the process runs "<root>/usr/bin/...".
  fs::create_directory_symlink(root_ / "usr/bin", root_ / "bin");
  dpkg_says("qelm-desktop: ROOT/bin/qelm-desktop\n");
  EXPECT_EQ(kind(), PackageKind::Deb);
}

TEST_F(PackageKindDetection, WildcardsInTheNameAreAskedLiterally) {
  write_file(root_ / "usr/bin/q*[e]?\\", "binary");
  probe_.process.executable = root_ / "usr/bin/q*[e]?\\";
  dpkg_says("qelm-desktop: ROOT/usr/bin/q*[e]?\\\n");
  EXPECT_EQ(kind(), PackageKind::Deb);
  EXPECT_EQ(fakes_.calls().front().back(), "*/q\\*\\[e\\]\\?\\\\");
}

TEST_F(PackageKindDetection, RpmWhenRpmOwnsTheExecutable) {
  // dpkg-query finds nothing. An rpm that exits 0 for `-qf <full path>` then means an rpm install,
  // and any failing rpm means Unknown.
  dpkg_says("");
  fakes_.add("rpm", "exit 0");
  EXPECT_EQ(kind(), PackageKind::Rpm);
  EXPECT_EQ(fakes_.calls().back(), (std::vector<std::string>{"rpm", "-qf", probe_.process.executable.string()}));

  fakes_.add("rpm", "echo 'file is not owned by any package'; exit 1");
  EXPECT_EQ(kind(), PackageKind::Unknown);

  fs::remove(fakes_.bin() / "rpm");  // neither tool at all
  fs::remove(fakes_.bin() / "dpkg-query");
  EXPECT_EQ(kind(), PackageKind::Unknown);
}

// The real dpkg-query of this system, on files its packages really own: a plain owner, and a
// multi-arch one that lists the file under /lib while it is reached under /usr/lib.
TEST(PackageKindOnThisSystem, RealDpkgQueryFindsTheOwners) {
  if (::access("/usr/bin/dpkg-query", X_OK) != 0) GTEST_SKIP() << "no dpkg on this system";
  SpawnProcessRunner runner;
  struct Case {
    const char* file;
    const char* package;
    PackageKind kind;
  };
  const Case cases[] = {
      {"/usr/bin/dpkg-query", "dpkg", PackageKind::Deb},
      {"/usr/lib/x86_64-linux-gnu/libc.so.6", "libc6", PackageKind::Deb},
      {"/usr/bin/dpkg-query", "dpkg-dev", PackageKind::Unknown},
  };
  for (const auto& c : cases) {
    // Files this system lacks are skipped instead of failed, since the paths depend on the
    // distribution and architecture.
    if (!fs::exists(c.file)) continue;
    // The probe's process part holds the executable path and two empty fields, followed by the
    // package name and the runner.
    InstallationProbe probe{{fs::path(c.file), {}, {}}, c.package, &runner};
    EXPECT_EQ(detect_installation(probe).kind, c.kind) << c.file << " of " << c.package;
  }
}

}  // namespace
