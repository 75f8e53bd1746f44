/*
 * Builds the command lines for each way of getting administrator rights and tries them in order,
 * stopping at the first that exits with status zero. A process already running as root runs the
 * tool directly. Otherwise pkexec is tried first, then "sudo -S" fed a password from a zenity or
 * kdialog dialog, then plain sudo. Each failed attempt adds its own description to one report, so
 * the final error names every step that was tried.
 */
#include "shell/update/administrator_run.hpp"

#include <unistd.h>

#include <optional>

namespace shell::update {
namespace {

// Puts the head words before the tool's own arguments: {"sudo", "-S"} with {"dpkg", "-i", "x.deb"}
// gives sudo -S dpkg -i x.deb.
Command prefixed(std::initializer_list<const char*> head, const Command& tool) {
  Command argv(head.begin(), head.end());
  argv.insert(argv.end(), tool.begin(), tool.end());
  return argv;
}

// A run that could not be made gives the runner's error message; a run that finished gives its
// exit status, whether zero or not.
std::string describe(const Result<ProcessOutcome>& outcome) {
  if (!outcome) return outcome.error().message;
  return "exit status " + std::to_string(outcome->exit_status);
}

// The dialog's output without its line end; nullopt when it did not succeed.
std::optional<SecretText> ask_password(const Command& dialog, ProcessRunner& runner) {
  auto outcome = runner.run(dialog, nullptr, true);
  if (!outcome || !outcome->succeeded()) return std::nullopt;
  SecretText password = std::move(outcome->standard_output);
  auto& text = password.mutable_text();
  // Removes one trailing "\n" and then one "\r", so both "pw\n" and "pw\r\n" give "pw". An empty
  // output still counts as a password that was given.
  if (text.ends_with('\n')) text.pop_back();
  if (text.ends_with('\r')) text.pop_back();
  return password;
}

}  // namespace

Command pkexec_command(const Command& tool) { return prefixed({"pkexec"}, tool); }

const Command& zenity_password_command() {
  static const Command command{"zenity", "--password", "--title=Authentication Required",
                               "--text=Enter your password to install the update:"};
  return command;
}

const Command& kdialog_password_command() {
  static const Command command{"kdialog", "--password", "Enter your password to install the update:"};
  return command;
}

Command sudo_with_password_command(const Command& tool) { return prefixed({"sudo", "-S"}, tool); }

Command sudo_command(const Command& tool) { return prefixed({"sudo"}, tool); }

Privilege current_privilege() { return ::geteuid() == 0 ? Privilege::Administrator : Privilege::User; }

Result<void> run_as_administrator(const Command& tool, ProcessRunner& runner, Privilege privilege) {
  // An empty command has nothing to run and no front() to name in the errors below, so it is
  // refused first.
  if (tool.empty()) return fail("no package tool to run");
  if (privilege == Privilege::Administrator) {
    const auto direct = runner.run(tool, nullptr, false);
    if (direct && direct->succeeded()) return {};
    return fail("`" + tool.front() + "` failed (" + describe(direct) + ")");
  }
  const auto pkexec = runner.run(pkexec_command(tool), nullptr, false);
  if (pkexec && pkexec->succeeded()) return {};
  std::string report = "pkexec: " + describe(pkexec);

  auto password = ask_password(zenity_password_command(), runner);
  if (!password) password = ask_password(kdialog_password_command(), runner);
  if (password) {
    SecretText input;
    // Reserving the final size up front means the append never reallocates, so no partial copy of
    // the password is left behind in a freed buffer.
    input.mutable_text().reserve(password->view().size() + 1);
    input.mutable_text().append(password->view()).push_back('\n');
    // The dialog's copy is dropped as soon as the stdin text is built, so only one copy is alive
    // while sudo runs.
    password.reset();
    const auto sudo = runner.run(sudo_with_password_command(tool), &input, false);
    if (sudo && sudo->succeeded()) return {};
    report += "; sudo -S: " + describe(sudo);
  } else {
    report += "; no password was given";
  }

  // Reached both when "sudo -S" failed and when neither dialog gave a password. This is the last
  // attempt, and its failure ends the report.
  const auto sudo = runner.run(sudo_command(tool), nullptr, false);
  if (sudo && sudo->succeeded()) return {};
  report += "; sudo: " + describe(sudo);
  return fail("`" + tool.front() + "` could not be run with administrator rights (" + report + ")");
}

}  // namespace shell::update
