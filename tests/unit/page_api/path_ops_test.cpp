/*
 * Checks the path helpers that work on path text (normalize, dirname, basename, extname, join,
 * resolve, is_absolute). It also checks base_directory and resolve_directory, which map numbered
 * base directories onto the folder paths of a DirectoryEnvironment. Helpers that can fail return
 * an expected-like value whose error carries a message, and the tests pin those messages. Only the
 * last test reads the real system, through DirectoryEnvironment::from_system.
 */
#include "shell/page_api/path_ops.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace shell::page_api::paths {
namespace {

TEST(PathOps, LexicalOperations) {
  struct Case {
    const char* path;
    const char* normalized;
    const char* dirname;   // nullptr: none
    const char* basename;  // nullptr: none
    const char* extname;   // nullptr: none
  };
  // dirname and basename do not normalize: dirname drops only the last component, so
  // "/a//b/./c/.." keeps "/a//b/./c". A trailing slash or "." is ignored ("a/b/", "dir/."), and a
  // final ".." has no file name. normalize keeps leading ".." of relative paths ("a/../../b"
  // becomes "../b"), stops ".." at the root ("/.." becomes "/") and turns "" into ".".
  const Case cases[] = {
      {"/a/b/c.txt", "/a/b/c.txt", "/a/b", "c.txt", "txt"},
      {"/a//b/./c/..", "/a/b", "/a//b/./c", nullptr, nullptr},
      {"a/b/", "a/b", "a", "b", nullptr},
      {"archive.tar.gz", "archive.tar.gz", ".", "archive.tar.gz", "gz"},
      {".bashrc", ".bashrc", ".", ".bashrc", nullptr},
      {"name.", "name.", ".", "name.", nullptr},
      {"/", "/", nullptr, nullptr, nullptr},
      {"", ".", nullptr, nullptr, nullptr},
      {"/..", "/", "/", nullptr, nullptr},
      {"../../x", "../../x", "../..", "x", nullptr},
      {"a/../../b", "../b", "a/../..", "b", nullptr},
      {"/a", "/a", "/", "a", nullptr},
      {"dir/.", "dir", "dir", "dir", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(normalize(c.path), c.normalized);
    auto d = dirname(c.path);
    if (c.dirname) EXPECT_EQ(d.value_or("<none>"), c.dirname);
    else EXPECT_FALSE(d) << *d;
    auto b = basename(c.path);
    if (c.basename) EXPECT_EQ(b.value_or("<none>"), c.basename);
    else EXPECT_FALSE(b) << *b;
    // Only the last dot counts ("archive.tar.gz" gives "gz"), and a leading or trailing dot gives
    // no extension (".bashrc", "name.").
    auto e = extname(c.path);
    if (c.extname) EXPECT_EQ(e.value_or("<none>"), c.extname);
    else EXPECT_FALSE(e) << *e;
  }
  EXPECT_EQ(dirname("/").error().message, "the path `/` has no parent directory");
  EXPECT_EQ(basename("..").error().message, "the path `..` has no file name");
  EXPECT_EQ(extname(".bashrc").error().message, "the path `.bashrc` has no extension");
}

TEST(PathOps, BasenameDropsAnEndingExtension) {
  EXPECT_EQ(basename("/x/app.conf", ".conf").value(), "app");
  // The suffix is dropped only when something would remain, so a suffix equal to the whole name
  // leaves it unchanged.
  EXPECT_EQ(basename("/x/app.conf", "app.conf").value(), "app.conf");  // never to nothing
  EXPECT_EQ(basename("/x/app.conf", ".txt").value(), "app.conf");
}

TEST(PathOps, JoinAndResolve) {
  // The joined result is normalized: "a/b/../c" becomes "a/c", and empty segments and doubled or
  // trailing slashes vanish.
  EXPECT_EQ(join({"a", "b", "../c"}), "a/c");
  EXPECT_EQ(join({"/base", "", "x//y/"}), "/base/x/y");
  // A later absolute segment is appended as a plain component, unlike in resolve.
  EXPECT_EQ(join({"/base", "/etc"}), "/base/etc");  // joining never starts over
  EXPECT_EQ(join({}), ".");
  // resolve starts from the working directory, restarts at each absolute segment and then
  // normalizes. "/b" discards "/work" and "a", and "c/../d" then adds "d".
  EXPECT_EQ(resolve({"a", "/b", "c/../d"}, "/work").value(), "/b/d");
  EXPECT_EQ(resolve({"x", ".."}, "/work/dir").value(), "/work/dir");
  EXPECT_EQ(resolve({}, "/work").value(), "/work");
  // An empty working directory makes resolve fail even for a relative segment.
  EXPECT_FALSE(resolve({"x"}, ""));
  EXPECT_TRUE(is_absolute("/x"));
  EXPECT_FALSE(is_absolute("x/"));
  EXPECT_FALSE(is_absolute(""));
}

// A fixed environment whose folders all differ except data_home, which Data, LocalData, the app
// data folders and Font all build on.
DirectoryEnvironment environment() {
  DirectoryEnvironment env;
  env.home = "/home/u";
  env.config_home = "/home/u/.config";
  env.data_home = "/home/u/.local/share";
  env.cache_home = "/home/u/.cache";
  env.runtime_dir = "/run/user/1000";
  env.temp_dir = "/tmp";
  env.bin_home = "/home/u/.local/bin";
  env.executable_dir = "/opt/qelm";
  env.music = "/home/u/Music";
  env.documents = "/home/u/Documents";
  env.download = "/home/u/Downloads";
  env.pictures = "/home/u/Pictures";
  env.public_share = "/home/u/Public";
  env.videos = "/home/u/Videos";
  env.desktop = "/home/u/Desktop";
  env.templates = "/home/u/Templates";
  env.identifier = "test.qelm.desktop";
  return env;
}

TEST(PathOps, BaseDirectories) {
  const auto env = environment();
  // The numbers passed below match this table's order from 1: 1 is Audio, 13 AppConfig, 21 Home,
  // 22 Runtime. App folders append the identifier to their base, AppLog adds "logs" under the app
  // data folder, Font is "fonts" under data_home, Executable is bin_home and Resource is
  // executable_dir.
  const std::pair<BaseDirectory, const char*> table[] = {
      {BaseDirectory::Audio, "/home/u/Music"},
      {BaseDirectory::Cache, "/home/u/.cache"},
      {BaseDirectory::Config, "/home/u/.config"},
      {BaseDirectory::Data, "/home/u/.local/share"},
      {BaseDirectory::LocalData, "/home/u/.local/share"},
      {BaseDirectory::Document, "/home/u/Documents"},
      {BaseDirectory::Download, "/home/u/Downloads"},
      {BaseDirectory::Picture, "/home/u/Pictures"},
      {BaseDirectory::Public, "/home/u/Public"},
      {BaseDirectory::Video, "/home/u/Videos"},
      {BaseDirectory::Resource, "/opt/qelm"},
      {BaseDirectory::Temp, "/tmp"},
      {BaseDirectory::AppConfig, "/home/u/.config/test.qelm.desktop"},
      {BaseDirectory::AppData, "/home/u/.local/share/test.qelm.desktop"},
      {BaseDirectory::AppLocalData, "/home/u/.local/share/test.qelm.desktop"},
      {BaseDirectory::AppCache, "/home/u/.cache/test.qelm.desktop"},
      {BaseDirectory::AppLog, "/home/u/.local/share/test.qelm.desktop/logs"},
      {BaseDirectory::Desktop, "/home/u/Desktop"},
      {BaseDirectory::Executable, "/home/u/.local/bin"},
      {BaseDirectory::Font, "/home/u/.local/share/fonts"},
      {BaseDirectory::Home, "/home/u"},
      {BaseDirectory::Runtime, "/run/user/1000"},
      {BaseDirectory::Template, "/home/u/Templates"},
  };
  for (const auto& [directory, expected] : table)
    EXPECT_EQ(base_directory(std::uint32_t(directory), env).value_or("<error>"), expected) << int(directory);
  // Numbers outside the table give "unknown base directory". A known directory whose field is
  // empty gets the "is not set" message instead.
  EXPECT_EQ(base_directory(0, env).error().message, "unknown base directory `0`");
  EXPECT_EQ(base_directory(24, env).error().message, "unknown base directory `24`");

  // Clearing a field turns its directory into an error rather than an empty path, as 22 (Runtime)
  // and 1 (Audio) show.
  auto unset = env;
  unset.runtime_dir.clear();
  unset.music.clear();
  EXPECT_EQ(base_directory(22, unset).error().message, "unknown path: the base directory `22` is not set");
  EXPECT_FALSE(base_directory(1, unset));
}

TEST(PathOps, ResolveDirectoryStaysInside) {
  const auto env = environment();
  // The relative path is appended under the resolved base directory.
  EXPECT_EQ(resolve_directory(13, "settings/ui.json", env).value(), "/home/u/.config/test.qelm.desktop/settings/ui.json");
  // No path and an empty path both give the base directory itself.
  EXPECT_EQ(resolve_directory(21, std::nullopt, env).value(), "/home/u");
  EXPECT_EQ(resolve_directory(21, "", env).value(), "/home/u");
  EXPECT_EQ(resolve_directory(21, "./a/./b", env).value(), "/home/u/a/b");
  // A ".." component is refused with this message, and an absolute path with the one below; "."
  // components are simply dropped.
  EXPECT_EQ(resolve_directory(21, "../other/.ssh", env).error().message,
            "the path `../other/.ssh` must not leave the directory (no `..`)");
  EXPECT_FALSE(resolve_directory(21, "a/../../x", env));
  EXPECT_EQ(resolve_directory(21, "/etc/passwd", env).error().message,
            "the path `/etc/passwd` must be relative to the directory");
}

// from_system fills executable_dir from the running program's folder, which /proc/self/exe names
// on Linux, and Resource maps to that same folder.
TEST(PathOps, TheResourceFolderOfThisSystemIsTheRunningProgramsFolder) {
  const auto env = DirectoryEnvironment::from_system("test.qelm.desktop");
  const auto program = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(env.executable_dir, program.parent_path().string());
  EXPECT_EQ(base_directory(std::uint32_t(BaseDirectory::Resource), env).value_or("<error>"), program.parent_path().string());
}

}  // namespace
}  // namespace shell::page_api::paths
