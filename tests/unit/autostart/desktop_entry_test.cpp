/*
 * Tests the desktop-entry value encoders: desktop_exec_value turns an argument list into an Exec
 * value, and desktop_string_value escapes a plain string value. Each encoded Exec value is passed
 * back through launched_argv, which decodes it with GLib as a launcher would. So every case checks
 * both the exact text and that the original arguments come back unchanged.
 */
#include "shell/autostart/desktop_entry.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// What a launcher gets back from an Exec value, the way GLib's desktop launcher reads it:
// the key file's string unescaping, field codes (here only %%), then shell-style word splitting.
std::optional<std::vector<std::string>> launched_argv(const std::string& exec_value) {
  const std::string text = "[Desktop Entry]\nExec=" + exec_value + "\n";
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(), g_key_file_free);
  // Text that cannot be parsed gives nullopt, as does any % not followed by a second %. A case
  // therefore passes only if its value decodes completely.
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
  gchar* exec = g_key_file_get_string(file.get(), "Desktop Entry", "Exec", nullptr);
  if (!exec) return std::nullopt;
  std::string expanded;
  for (const char* p = exec; *p; ++p) {
    if (*p != '%') {
      expanded += *p;
      continue;
    }
    if (p[1] != '%') {  // a field code the launcher would replace
      g_free(exec);
      return std::nullopt;
    }
    expanded += '%';
    // Skips the second % of a pair, so "100%%" expands to "100%".
    ++p;
  }
  g_free(exec);
  gchar** argv = nullptr;
  // Shell-style splitting keeps "two words" as one argument and turns "" into an empty argument.
  if (!g_shell_parse_argv(expanded.c_str(), nullptr, &argv, nullptr)) return std::nullopt;
  std::vector<std::string> out;
  for (gchar** it = argv; *it; ++it) out.emplace_back(*it);
  g_strfreev(argv);
  return out;
}

TEST(DesktopExecValue, QuotesAndEscapesSoTheLauncherGetsTheExactArguments) {
  struct Case {
    std::vector<std::string> command;
    std::string exec;
  };
  // Quotes are added only when an argument needs them (spaces, quote or shell characters, control
  // characters, a leading space), while a lone % or %U is only doubled. Inside quotes, ", \, $ and
  // ` each get a backslash, which key-file escaping doubles again; for example one backslash
  // becomes four.
  const Case cases[] = {
      {{"/opt/QELM/qelm"}, "/opt/QELM/qelm"},
      {{"/home/u/My Apps/QELM.AppImage"}, R"("/home/u/My Apps/QELM.AppImage")"},
      {{"/a/it's"}, R"("/a/it's")"},
      {{"/a/say \"hi\""}, R"("/a/say \\"hi\\"")"},
      {{"/a/back\\slash"}, R"("/a/back\\\\slash")"},
      {{"/a/$HOME"}, R"("/a/\\$HOME")"},
      {{"/a/`id`"}, R"("/a/\\`id\\`")"},
      {{"/a/$(touch pwned)"}, R"x("/a/\\$(touch pwned)")x"},
      {{"/a/x;rm -rf ~|y&z>w<v*?#"}, R"("/a/x;rm -rf ~|y&z>w<v*?#")"},
      {{"/a/100%"}, "/a/100%%"},
      {{"/a/%U"}, "/a/%%U"},
      {{"/a/50% $off"}, R"("/a/50%% \\$off")"},
      {{"/a/tab\there"}, R"("/a/tab\there")"},
      {{"/a/line\nbreak"}, R"("/a/line\nbreak")"},
      {{" /lead"}, R"(" /lead")"},
      {{"/home/josé/qelm"}, "/home/josé/qelm"},
      {{"/bin/app", "--flag", "two words", ""}, R"(/bin/app --flag "two words" "")"},
      {{"/bin/app", "a=b"}, "/bin/app a=b"},
  };
  for (const auto& c : cases) {
    auto exec = shell::desktop_exec_value(c.command);
    ASSERT_TRUE(exec.has_value()) << c.command[0] << ": " << exec.error().message;
    EXPECT_EQ(*exec, c.exec) << c.command[0];
    EXPECT_EQ(launched_argv(*exec), c.command) << c.command[0];
  }
}

TEST(DesktopExecValue, RefusesWhatNoEntryCanStart) {
  // An = is refused in the program but allowed in later arguments ("a=b" above). Control
  // characters such as BEL, NUL and ESC are refused anywhere.
  const std::vector<std::vector<std::string>> refused = {
      {},
      {""},
      {"/a/x=y"},
      {"/a/\xff"},
      {"/a/bell\a"},
      {"/bin/app", std::string("nul\0byte", 8)},
      {"/bin/app", "esc\x1b[0m"},
  };
  for (const auto& command : refused) EXPECT_FALSE(shell::desktop_exec_value(command).has_value()) << ::testing::PrintToString(command);
}

TEST(DesktopStringValue, EscapesWhatAValueCannotHoldPlainly) {
  EXPECT_EQ(shell::desktop_string_value("QELM"), "QELM");
  // Only the leading space becomes \s and the trailing one stays plain; backslash, newline, tab
  // and carriage return get their two-character escapes.
  EXPECT_EQ(shell::desktop_string_value(" a\\b\nc\td\re "), "\\sa\\\\b\\nc\\td\\re ");
  // Other control characters have no escape and are refused.
  EXPECT_FALSE(shell::desktop_string_value("a\x01").has_value());
}

}  // namespace
