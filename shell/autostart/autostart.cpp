/*
 * Manages one XDG autostart entry. Its path comes from the app name and the configuration base
 * directory. Its text is built with escaped Name and Exec values through a GKeyFile, and the file
 * is then reported, written or removed. Writes go through a temporary file renamed into place. The
 * enabled check also reads the present file's Hidden and X-GNOME-Autostart-enabled keys. Each
 * public operation except entry_text resolves the path first, so a name that cannot be a file name
 * fails each of them.
 */
#include "shell/autostart/autostart.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "shell/autostart/desktop_entry.hpp"
#include "shell/base/errno_text.hpp"
#include "shell/base/gobject_ptr.hpp"
#include "shell/base/this_process.hpp"
#include "shell/base/unique_fd.hpp"
#include "shell/base/user_dirs.hpp"
#include "shell/base/write_all.hpp"

namespace shell {
namespace {

constexpr const char* ENTRY_GROUP = "Desktop Entry";

// The name becomes a file name: one plain path component, printable UTF-8.
bool usable_app_name(const std::string& name) {
  // A slash would place the entry outside the autostart folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  if (!g_utf8_validate_len(name.data(), name.size(), nullptr)) return false;
  // Control bytes and DEL are refused; UTF-8 bytes from 0x80 up pass.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

std::string system_error(const std::string& what, int error) { return what + ": " + errno_text(error); }

// Writes through a temporary file in the same folder and renames it over the entry, so that a
// session starting meanwhile never reads half an entry.
Result<void> replace_file(const std::filesystem::path& path, const std::string& text) {
  std::string temp = path.string() + ".XXXXXX";
  // mkostemp fills in the XXXXXX in place, so `temp` then names the created file; O_CLOEXEC keeps
  // the descriptor out of child processes.
  UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) return fail(system_error("cannot create " + temp, errno));
  // mkostemp creates the file readable by its owner only; the entry is made world-readable.
  const bool ok = fchmod(fd.get(), 0644) == 0 && write_all(fd.get(), text);
  // Saved before close, which may overwrite errno.
  const int write_error = errno;
  // A failed close also counts as a failed write. The reported error is close's when the writing
  // itself succeeded, else the write's.
  if (!fd.close() || !ok) {
    ::unlink(temp.c_str());
    return fail(system_error("cannot write " + temp, ok ? errno : write_error));
  }
  // The temporary file sits in the same folder, so the rename replaces the entry in one step.
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const int rename_error = errno;
    ::unlink(temp.c_str());
    return fail(system_error("cannot write " + path.string(), rename_error));
  }
  return {};
}

// Whether a present entry tells the desktop not to start it.
bool entry_hides_itself(const std::filesystem::path& path) {
  GUniquePtr<GKeyFile> file(g_key_file_new());
  // An unreadable or unparsable file counts as not hiding, so an existing one reads as enabled.
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) return false;
  // A missing or non-boolean key sets the error and so never matches.
  auto is = [&](const char* key, bool value) {
    GErrorPtr error;
    const bool read = g_key_file_get_boolean(file.get(), ENTRY_GROUP, key, error.out());
    return !error && read == value;
  };
  return is("Hidden", true) || is("X-GNOME-Autostart-enabled", false);
}

}  // namespace

Autostart::Autostart(std::string app_name, std::string exec_path, std::vector<std::string> args)
    : app_name_(std::move(app_name)), exec_path_(std::move(exec_path)), args_(std::move(args)) {}

std::string Autostart::current_exec_path() {
  // A relative $APPIMAGE is ignored.
  if (const char* image = std::getenv("APPIMAGE"); image && image[0] == '/') return image;
  return this_process().executable.string();
}

Result<std::filesystem::path> Autostart::entry_path() const {
  if (!usable_app_name(app_name_)) return fail("the application name cannot name an autostart entry");
  auto base = user_config_base_dir();
  if (!base) return fail("cannot find the user's configuration directory");
  // For example, "MyApp" under "/home/u/.config" gives "/home/u/.config/autostart/MyApp.desktop".
  return *base / "autostart" / (app_name_ + ".desktop");
}

Result<std::string> Autostart::entry_text() const {
  if (exec_path_.empty()) return fail("the program's path is unknown");
  // The program comes first, then its arguments, escaped together as one Exec value.
  std::vector<std::string> command{exec_path_};
  command.insert(command.end(), args_.begin(), args_.end());
  auto exec = desktop_exec_value(command);
  if (!exec) return fail("cannot start the program from a desktop entry: " + exec.error().message);
  auto name = desktop_string_value(app_name_);
  if (!name) return fail("the application name cannot be written: " + name.error().message);
  // The values are escaped already: set as they are, in this order.
  const std::pair<const char*, std::string> keys[] = {
      {"Type", "Application"},       {"Version", "1.0"},       {"Name", *name},
      {"Comment", *name + " startup script"}, {"Exec", *exec}, {"StartupNotify", "false"},
      {"Terminal", "false"},
  };
  GUniquePtr<GKeyFile> file(g_key_file_new());
  for (const auto& [key, value] : keys) g_key_file_set_value(file.get(), ENTRY_GROUP, key, value.c_str());
  gsize length = 0;
  // The length comes from GLib, so the text is copied whole rather than up to a first NUL.
  GUniquePtr<char> text(g_key_file_to_data(file.get(), &length, nullptr));
  return std::string(text.get(), length);
}

Result<bool> Autostart::is_enabled() const {
  auto path = entry_path();
  if (!path) return std::unexpected(path.error());
  std::error_code error;
  const bool present = std::filesystem::exists(*path, error);
  // A lookup error, such as a denied folder, fails rather than reporting disabled.
  if (error) return fail("cannot look at " + path->string() + ": " + error.message());
  // A present entry that hides itself reads as disabled.
  return present && !entry_hides_itself(*path);
}

Result<void> Autostart::enable() const {
  auto path = entry_path();
  if (!path) return std::unexpected(path.error());
  auto text = entry_text();
  if (!text) return std::unexpected(text.error());
  std::error_code error;
  // An existing folder is no error.
  std::filesystem::create_directories(path->parent_path(), error);
  if (error) return fail("cannot create " + path->parent_path().string() + ": " + error.message());
  return replace_file(*path, *text);
}

Result<void> Autostart::disable() const {
  auto path = entry_path();
  if (!path) return std::unexpected(path.error());
  std::error_code error;
  // Removing a missing file sets no error, so an absent entry still succeeds.
  std::filesystem::remove(*path, error);
  if (error) return fail("cannot remove " + path->string() + ": " + error.message());
  return {};
}

}  // namespace shell
