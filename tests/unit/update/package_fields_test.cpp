// The check that a downloaded deb or rpm is the offered package: real .deb files made by
// dpkg-deb, fake package tools for what dpkg-deb and rpm print, and the version order.
#include "shell/update/package_fields.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include "shell/update/installer.hpp"
#include "update_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using shell::update::check_package_fields;
using shell::update::compare_package_versions;
using shell::update::Installation;
using shell::update::InstallOptions;
using shell::update::PackageFields;
using shell::update::PackageKind;
using shell::update::Privilege;
using shell::update::read_package_fields;
using shell::update::SpawnProcessRunner;
using update_test::FakePrograms;
using update_test::MinisignKeys;
using update_test::read_file;
using update_test::ScopedPath;
using update_test::TempDir;
using update_test::write_file;

int sign_of(int n) { return (n > 0) - (n < 0); }

TEST(PackageVersionOrder, OrdersAsDpkgDoes) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"0.2.0", "0.2.0", 0},
      {"0.2.00", "0.2.0", 0},       // numbers, not texts
      {"0:0.2.0", "0.2.0", 0},      // no epoch is epoch 0
      {"0.2.0-0", "0.2.0", 0},      // no revision is revision 0
      {"0.10.0", "0.9.0", 1},
      {"0.1.0", "0.2.0", -1},
      {"1:0.1.0", "0.9.0", 1},      // the epoch decides first
      {"0.2.0-1", "0.2.0", 1},      // a revision is a later package of the same version
      {"0.2.0~rc.1", "0.2.0", -1},  // "~" before the end: a pre-release comes first
      {"0.2.0~rc.1", "0.2.0~rc.2", -1},
      {"0.2.0~~", "0.2.0~", -1},
      {"0.2.0+b1", "0.2.0", 1},
      {"0.2.0a", "0.2.0+", -1},     // letters before other characters
      {"0.2.0", "0.2", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign_of(compare_package_versions(c.a, c.b)), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(sign_of(compare_package_versions(c.b, c.a)), -c.order) << c.b << " vs " << c.a;
  }
}

TEST(PackageFieldCheck, OnlyOurPackageAtTheOfferedVersion) {
  struct Case {
    PackageFields found;
    const char* offered;
    bool accepted;
  };
  const Case cases[] = {
      {{"qelm-desktop", "0.2.0"}, "0.2.0", true},
      {{"qelm-desktop", "0:0.2.00"}, "0.2.0", true},
      {{"qelm-desktop", "0.2.0~rc.1"}, "0.2.0-rc.1", true},   // the package systems' pre-release form
      {{"qelm-desktop", "0.2.0+b.7"}, "0.2.0+b.7", true},
      {{"revc-other", "0.2.0"}, "0.2.0", false},              // another package, however well signed
      {{"qelm-desktop-extra", "0.2.0"}, "0.2.0", false},
      {{"Qelm-desktop", "0.2.0"}, "0.2.0", false},
      {{"qelm-desktop", "0.1.0"}, "0.2.0", false},            // older than offered: a downgrade
      {{"qelm-desktop", "0.3.0"}, "0.2.0", false},            // newer than offered is not it either
      {{"qelm-desktop", "1:0.2.0"}, "0.2.0", false},
      {{"qelm-desktop", "0.2.0-1"}, "0.2.0", false},
      {{"qelm-desktop", "0.2.0"}, "0.2.0-rc.1", false},
      {{"qelm-desktop", ""}, "0.2.0", false},
      {{"qelm-desktop", "x:0.2.0"}, "0.2.0", false},          // not a version
      {{"qelm-desktop", "0.2.0 "}, "0.2.0", false},
      {{"qelm-desktop", "0.2.0"}, "v0.2.0", false},           // the offered text must be a version too
  };
  for (const auto& c : cases) {
    const auto checked = check_package_fields(c.found, "qelm-desktop", c.offered);
    EXPECT_EQ(checked.has_value(), c.accepted) << c.found.name << " " << c.found.version << " offered " << c.offered;
    if (!checked) {
      const std::string& message = checked.error().message;
      EXPECT_TRUE(message.find(c.found.name) != std::string::npos || message.find(c.offered) != std::string::npos)
          << "the refusal says what it saw: " << message;
    }
  }
}

TEST(PackageFieldReading, ReadsWhatThePackageToolPrints) {
  FakePrograms fakes;
  ScopedPath path(fakes.bin().string());
  SpawnProcessRunner runner;
  const fs::path file = "/tmp/some dir/update.rpm";

  // rpm, with the epoch it prints when the package has one.
  fakes.add("rpm", "printf 'Package: qelm-desktop\\nVersion: 2:0.2.0\\n'");
  auto rpm = read_package_fields(PackageKind::Rpm, file, runner);
  ASSERT_TRUE(rpm) << rpm.error().message;
  EXPECT_EQ(rpm->name, "qelm-desktop");
  EXPECT_EQ(rpm->version, "2:0.2.0");
  EXPECT_EQ(fakes.calls().back(),
            (std::vector<std::string>{"rpm", "-qp", "--queryformat",
                                      "Package: %{NAME}\\nVersion: %|EPOCH?{%{EPOCH}:}:{}|%{VERSION}\\n", file.string()}));

  struct Case {
    const char* what;
    const char* body;
    bool read;
  };
  const Case cases[] = {
      {"both fields, either order", "printf 'Version: 0.2.0\\nPackage: qelm-desktop\\n'", true},
      {"no version", "printf 'Package: qelm-desktop\\n'", false},
      {"no name", "printf 'Version: 0.2.0\\n'", false},
      {"not a package", "echo 'dpkg-deb: error: not a Debian format archive' >&2; exit 2", false},
  };
  for (const auto& c : cases) {
    fakes.add("dpkg-deb", c.body);
    auto deb = read_package_fields(PackageKind::Deb, file, runner);
    EXPECT_EQ(deb.has_value(), c.read) << c.what;
  }
  fs::remove(fakes.bin() / "dpkg-deb");
  EXPECT_FALSE(read_package_fields(PackageKind::Deb, file, runner)) << "no dpkg-deb";
  EXPECT_FALSE(read_package_fields(PackageKind::AppImage, file, runner));
}

// Installing real .deb files, made by dpkg-deb, against a fake dpkg that records what it is
// given: only the offered package reaches the package tool.
class DebFieldsBeforeInstall : public testing::Test {
 protected:
  static void SetUpTestSuite() { keys_ = new MinisignKeys(); }
  static void TearDownTestSuite() { delete keys_; }
  void SetUp() override {
    if (::access("/usr/bin/dpkg-deb", X_OK) != 0) GTEST_SKIP() << "no dpkg-deb on this system";
  }

  // The bytes of a minimal .deb carrying `name` at `version`.
  std::string deb(const std::string& name, const std::string& version) {
    TempDir tree;
    write_file(tree / "DEBIAN/control", "Package: " + name + "\nVersion: " + version +
                                            "\nArchitecture: all\nMaintainer: Test <t@qelm.test>\n"
                                            "Description: test package\n");
    write_file(tree / ("usr/share/doc/" + name + "/README"), "readme");
    const fs::path out = tree / "out.deb";
    update_test::run_tool({"dpkg-deb", "--root-owner-group", "-Zgzip", "-b", (tree / "").string() + ".", out.string()});
    return read_file(out);
  }

  static MinisignKeys* keys_;
};
MinisignKeys* DebFieldsBeforeInstall::keys_ = nullptr;

TEST_F(DebFieldsBeforeInstall, OnlyTheOfferedPackageIsInstalled) {
  struct Case {
    const char* name;
    const char* version;
    bool installed;
  };
  const Case cases[] = {
      {"qelm-desktop", "0.2.0", true},
      {"revc-other", "0.2.0", false},
      {"qelm-desktop", "0.1.0", false},
  };
  for (const auto& c : cases) {
    const auto package = keys_->verified(deb(c.name, c.version));
    FakePrograms fakes;
    fakes.add("dpkg", "/bin/cp \"$2\" \"$LOG/received\"");
    // The real dpkg-deb reads the fields; the fake dpkg stands in for the installation.
    ScopedPath path(fakes.bin().string() + ":/usr/bin:/bin");
    TempDir temp_base;
    SpawnProcessRunner runner;
    auto done = shell::update::install_update(package, "0.2.0", Installation{PackageKind::Deb, {}, "qelm-desktop"},
                                              runner, InstallOptions{temp_base.path(), Privilege::Administrator});
    EXPECT_EQ(done.has_value(), c.installed) << c.name << " " << c.version;
    EXPECT_EQ(fs::exists(fakes.log() / "received"), c.installed) << c.name << " " << c.version;
    EXPECT_TRUE(fs::is_empty(temp_base.path())) << "the refused package was left behind";
  }
}

}  // namespace
