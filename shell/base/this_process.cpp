/*
 * Reads a process's program file, arguments and APPIMAGE variable from its /proc directory, and
 * builds the command that would start it again. this_process reads /proc/self once into a
 * function-local static, whose initialisation C++ runs only once even when several threads make
 * the first call together.
 */
#include "shell/base/this_process.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

namespace shell {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view DELETED_SUFFIX = " (deleted)";

// The NUL-separated entries of a /proc file such as cmdline or environ.
std::vector<std::string> nul_separated(const fs::path& file) {
  // A file that cannot be opened reads as nothing and gives an empty list.
  std::ifstream in(file, std::ios::binary);
  const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();  // a rewritten title may lack the final NUL
    entries.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

}  // namespace

fs::path installed_path(std::string_view link_text) {
  if (!link_text.ends_with(DELETED_SUFFIX)) return fs::path(link_text);
  // A file that is really named so, and still there, keeps its name.
  std::error_code error;
  if (fs::exists(fs::path(link_text), error)) return fs::path(link_text);
  // For example, /usr/bin/app (deleted) becomes /usr/bin/app.
  link_text.remove_suffix(DELETED_SUFFIX.size());
  return fs::path(link_text);
}

ProcessIdentity read_process_identity(const fs::path& proc_dir) {
  ProcessIdentity identity;
  std::error_code error;
  const fs::path link = fs::read_symlink(proc_dir / "exe", error);
  // An unreadable link leaves executable empty, which makes restart_command return no command
  // unless APPIMAGE is set.
  if (!error) identity.executable = installed_path(link.native());
  identity.arguments = nul_separated(proc_dir / "cmdline");
  for (const auto& entry : nul_separated(proc_dir / "environ"))
    if (entry.starts_with("APPIMAGE=")) identity.appimage = entry.substr(9);
  return identity;
}

const ProcessIdentity& this_process() {
  static const ProcessIdentity identity = read_process_identity("/proc/self");
  return identity;
}

std::vector<std::string> restart_command(const ProcessIdentity& process) {
  const fs::path& program = process.appimage.empty() ? process.executable : process.appimage;
  if (program.empty()) return {};
  std::vector<std::string> command{program.string()};
  // arguments[0] is replaced by the program path: arguments [app, --x] with appimage
  // /opt/A.AppImage give [/opt/A.AppImage, --x].
  if (process.arguments.size() > 1) command.insert(command.end(), process.arguments.begin() + 1, process.arguments.end());
  return command;
}

}  // namespace shell
