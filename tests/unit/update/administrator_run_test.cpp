// The deb/rpm install through pkexec / zenity / kdialog / sudo, with fake
// programs alone on PATH that record how they were called.
#include <gtest/gtest.h>

#include "shell/update/administrator_run.hpp"
#include "shell/update/installer.hpp"
#include "shell/update/package_fields.hpp"
#include "update_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using shell::update::InstallOptions;
using shell::update::Installation;
using shell::update::install_update;
using shell::update::PackageKind;
using shell::update::Privilege;
using shell::update::SpawnProcessRunner;
using update_test::FakePrograms;
using update_test::MinisignKeys;
using update_test::ScopedPath;
using update_test::TempDir;

using Calls = std::vector<std::vector<std::string>>;

const std::string kPassword = "pa ss'\"$(word)";
const std::string kPackage = "!<arch>\ndebian-binary   fake package bytes";

// The package tool: records what it was given, then succeeds.
const std::string kToolBody =
    "f=\"$2\"\n"
    "/usr/bin/stat -c %a \"$f\" > \"$LOG/file-mode\"\n"
    "/usr/bin/stat -c %a \"$(/usr/bin/dirname \"$f\")\" > \"$LOG/dir-mode\"\n"
    "/bin/cp \"$f\" \"$LOG/received\"\n"
    "exit 0";

// sudo: "-S" reads the password (already recorded as stdin) and fails unless
// `accept_password`; plain sudo runs the tool when `plain_works`.
std::string sudo_body(bool accept_password, bool plain_works) {
  return std::string("if [ \"$1\" = -S ]; then shift; ") + (accept_password ? "exec \"$@\"" : "exit 1") +
         "; fi\n" + (plain_works ? "exec \"$@\"" : "exit 1");
}

std::string password_dialog(bool works) {
  return works ? "printf '%s\\n' '" + std::string("pa ss'\\''\"$(word)") + "'; exit 0" : "exit 1";
}

struct ChainCase {
  const char* name;
  PackageKind kind;
  bool pkexec_works;
  bool zenity_works;
  bool kdialog_works;
  bool sudo_accepts_password;
  bool plain_sudo_works;
  bool expect_success;
  std::vector<std::string> expected_programs;  // "sudo -S" and "sudo" told apart
  const char* password_went_to = nullptr;      // "sudo" when sudo -S got it on stdin
  Privilege privilege = Privilege::User;       // of the process that installs
};

// The package's own fields, as dpkg-deb and rpm print them for the file they are given.
const std::string kFields = "printf 'Package: qelm-desktop\\nVersion: 0.2.0\\n'";

class AdministratorChain : public testing::TestWithParam<ChainCase> {
 protected:
  static void SetUpTestSuite() { keys_ = new MinisignKeys(); }
  static void TearDownTestSuite() { delete keys_; }
  static MinisignKeys* keys_;
};
MinisignKeys* AdministratorChain::keys_ = nullptr;

TEST_P(AdministratorChain, FollowsTheStepsInOrder) {
  const ChainCase& c = GetParam();
  const bool deb = c.kind == PackageKind::Deb;
  const std::string tool = deb ? "dpkg" : "rpm";
  const std::string tool_flag = deb ? "-i" : "-U";

  FakePrograms fakes;
  fakes.add("pkexec", c.pkexec_works ? "exec \"$@\"" : "exit 126");
  fakes.add("zenity", password_dialog(c.zenity_works));
  fakes.add("kdialog", password_dialog(c.kdialog_works));
  fakes.add("sudo", sudo_body(c.sudo_accepts_password, c.plain_sudo_works));
  fakes.add("dpkg-deb", kFields);
  fakes.add(tool, deb ? kToolBody : "if [ \"$1\" = -qp ]; then " + kFields + "; exit 0; fi\n" + kToolBody);
  TempDir temp_base;
  // Signs with the real tools, before PATH goes; the download leaves it under temp_base.
  std::optional<shell::update::VerifiedPackage> package = keys_->verified(kPackage, temp_base.path());
  ScopedPath path(fakes.bin().string());

  SpawnProcessRunner runner;
  auto installed = install_update(*package, "0.2.0", Installation{c.kind, {}, "qelm-desktop"}, runner,
                                  InstallOptions{temp_base.path(), c.privilege});
  package.reset();
  EXPECT_EQ(installed.has_value(), c.expect_success) << (installed ? "" : installed.error().message);
  if (!installed) {
    EXPECT_EQ(installed.error().message.find("pa ss"), std::string::npos) << "password in the error";
  }

  // First the package file's own fields are read, then the tool is run on that same file.
  Calls calls = fakes.calls();
  ASSERT_GE(calls.size(), 2u);
  const std::string package_file = calls[0][deb ? 2 : 4];
  EXPECT_EQ(calls[0], shell::update::package_fields_command(c.kind, package_file));
  calls.erase(calls.begin());
  EXPECT_EQ(calls[0].back(), package_file);
  EXPECT_TRUE(package_file.starts_with(temp_base.path().string())) << package_file;
  std::vector<std::string> programs;
  for (const auto& call : calls) {
    const bool with_password = call[0] == "sudo" && call.size() > 1 && call[1] == "-S";
    programs.push_back(with_password ? "sudo -S" : call[0]);
    for (const auto& arg : call) EXPECT_EQ(arg.find("pa ss"), std::string::npos) << "password in argv of " << call[0];
  }
  EXPECT_EQ(programs, c.expected_programs);

  // Exact argv of each step.
  for (const auto& call : calls) {
    const std::vector<std::string> tool_argv{tool, tool_flag, package_file};
    auto with = [&](std::vector<std::string> head) {
      head.insert(head.end(), tool_argv.begin(), tool_argv.end());
      return head;
    };
    if (call[0] == "pkexec") {
      EXPECT_EQ(call, with({"pkexec"}));
    } else if (call[0] == "zenity") {
      EXPECT_EQ(call, (std::vector<std::string>{"zenity", "--password", "--title=Authentication Required",
                                                 "--text=Enter your password to install the update:"}));
    } else if (call[0] == "kdialog") {
      EXPECT_EQ(call, (std::vector<std::string>{"kdialog", "--password", "Enter your password to install the update:"}));
    } else if (call[0] == "sudo") {
      EXPECT_TRUE(call == with({"sudo", "-S"}) || call == with({"sudo"})) << call.size();
    }
  }

  // The password reaches sudo -S on its standard input, and nobody else.
  const std::string expected_sudo_input = c.password_went_to ? kPassword + "\n" : "";
  EXPECT_EQ(fakes.stdin_of("sudo"), expected_sudo_input);
  for (const char* other : {"pkexec", "zenity", "kdialog", "dpkg", "rpm", "dpkg-deb"})
    EXPECT_EQ(fakes.stdin_of(other), "") << other;

  if (c.expect_success) {
    EXPECT_EQ(update_test::read_file(fakes.log() / "received"), kPackage);
    EXPECT_EQ(update_test::read_file(fakes.log() / "file-mode"), "600\n");
    EXPECT_EQ(update_test::read_file(fakes.log() / "dir-mode"), "700\n");
  }
  EXPECT_TRUE(fs::is_empty(temp_base.path())) << "the temporary package was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AdministratorChain,
    testing::Values(
        ChainCase{"pkexec_succeeds", PackageKind::Deb, true, true, true, true, true, true, {"pkexec", "dpkg"}},
        ChainCase{"zenity_password_to_sudo", PackageKind::Deb, false, true, true, true, true, true,
                  {"pkexec", "zenity", "sudo -S", "dpkg"}, "sudo"},
        ChainCase{"kdialog_when_zenity_fails", PackageKind::Deb, false, false, true, true, true, true,
                  {"pkexec", "zenity", "kdialog", "sudo -S", "dpkg"}, "sudo"},
        ChainCase{"plain_sudo_without_password", PackageKind::Deb, false, false, false, true, true, true,
                  {"pkexec", "zenity", "kdialog", "sudo", "dpkg"}},
        ChainCase{"plain_sudo_after_wrong_password", PackageKind::Deb, false, true, true, false, true, true,
                  {"pkexec", "zenity", "sudo -S", "sudo", "dpkg"}, "sudo"},
        ChainCase{"everything_fails", PackageKind::Deb, false, true, true, false, false, false,
                  {"pkexec", "zenity", "sudo -S", "sudo"}, "sudo"},
        ChainCase{"rpm_pkexec_succeeds", PackageKind::Rpm, true, true, true, true, true, true, {"pkexec", "rpm"}},
        ChainCase{"rpm_kdialog_password", PackageKind::Rpm, false, false, true, true, true, true,
                  {"pkexec", "zenity", "kdialog", "sudo -S", "rpm"}, "sudo"},
        // As root there is nobody to ask: the tool runs itself, even where pkexec would work.
        ChainCase{"root_runs_dpkg_itself", PackageKind::Deb, true, true, true, true, true, true, {"dpkg"}, nullptr,
                  Privilege::Administrator},
        ChainCase{"root_runs_rpm_itself", PackageKind::Rpm, true, true, true, true, true, true, {"rpm"}, nullptr,
                  Privilege::Administrator}),
    [](const auto& info) { return std::string(info.param.name); });

// Steps whose program is not installed at all are passed over.
TEST(AdministratorRun, MissingProgramsArePassedOver) {
  FakePrograms fakes;
  fakes.add("kdialog", password_dialog(true));
  fakes.add("sudo", sudo_body(true, false));
  fakes.add("dpkg", "exit 0");
  ScopedPath path(fakes.bin().string());
  SpawnProcessRunner runner;
  auto ran = shell::update::run_as_administrator({"dpkg", "-i", "/tmp/x.deb"}, runner, Privilege::User);
  ASSERT_TRUE(ran) << ran.error().message;
  Calls expected{{"kdialog", "--password", "Enter your password to install the update:"},
                 {"sudo", "-S", "dpkg", "-i", "/tmp/x.deb"},
                 {"dpkg", "-i", "/tmp/x.deb"}};
  EXPECT_EQ(fakes.calls(), expected);
}

TEST(AdministratorRun, NothingInstalledIsAnError) {
  FakePrograms fakes;
  ScopedPath path(fakes.bin().string());
  SpawnProcessRunner runner;
  auto ran = shell::update::run_as_administrator({"dpkg", "-i", "/tmp/x.deb"}, runner, Privilege::User);
  ASSERT_FALSE(ran);
  EXPECT_NE(ran.error().message.find("cannot start `pkexec`"), std::string::npos) << ran.error().message;
}

// As root, a failing tool is the answer: nothing is asked, and no other way is tried.
TEST(AdministratorRun, AsRootAFailedToolIsNotRetriedThroughPkexecOrSudo) {
  FakePrograms fakes;
  for (const char* helper : {"pkexec", "zenity", "kdialog", "sudo"}) fakes.add(helper, "exec \"$@\"");
  fakes.add("dpkg", "exit 2");
  ScopedPath path(fakes.bin().string());
  SpawnProcessRunner runner;
  auto ran = shell::update::run_as_administrator({"dpkg", "-i", "/tmp/x.deb"}, runner, Privilege::Administrator);
  ASSERT_FALSE(ran);
  EXPECT_NE(ran.error().message.find("exit status 2"), std::string::npos) << ran.error().message;
  EXPECT_EQ(fakes.calls(), (Calls{{"dpkg", "-i", "/tmp/x.deb"}}));
}

TEST(SpawnProcessRunner, PassesInputCapturesOutputAndReportsStatus) {
  SpawnProcessRunner runner;
  shell::update::SecretText input("line one\nline two\n");
  auto echoed = runner.run({"cat"}, &input, true);
  ASSERT_TRUE(echoed);
  EXPECT_EQ(echoed->exit_status, 0);
  EXPECT_EQ(echoed->standard_output.view(), "line one\nline two\n");

  // A big input to a child that reads none of it must not block or kill us.
  shell::update::SecretText big(std::string(1 << 20, 'x'));
  auto ignored = runner.run({"sh", "-c", "exit 3"}, &big, false);
  ASSERT_TRUE(ignored);
  EXPECT_EQ(ignored->exit_status, 3);

  auto killed = runner.run({"sh", "-c", "kill -TERM $$"}, nullptr, false);
  ASSERT_TRUE(killed);
  EXPECT_EQ(killed->exit_status, 128 + SIGTERM);

  // No shell: metacharacters reach the program as they are.
  auto literal = runner.run({"printf", "%s", "$(echo hi); ls"}, nullptr, true);
  ASSERT_TRUE(literal);
  EXPECT_EQ(literal->standard_output.view(), "$(echo hi); ls");

  auto missing = runner.run({"qelm-no-such-program"}, nullptr, false);
  ASSERT_FALSE(missing);
}

}  // namespace
