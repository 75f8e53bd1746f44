// Helpers for the updater tests: temp dirs, files, real minisign keys, fake programs.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "shell/update/minisign.hpp"
#include "shell/update/private_temp_file.hpp"
#include "shell/update/process_runner.hpp"
#include "tests/unit/support/temp_dir.hpp"

namespace update_test {

namespace fs = std::filesystem;

using test_support::TempDir;

inline void write_file(const fs::path& path, const std::string& bytes, fs::perms mode = fs::perms::owner_read |
                                                                                       fs::perms::owner_write) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  fs::permissions(path, mode);
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline unsigned file_mode(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Runs a real tool (minisign, tar) and expects it to succeed.
inline void run_tool(const std::vector<std::string>& argv) {
  shell::update::SpawnProcessRunner runner;
  auto outcome = runner.run(argv, nullptr, true);
  ASSERT_TRUE(outcome) << outcome.error().message;
  ASSERT_EQ(outcome->exit_status, 0) << argv.front() << " failed";
}

inline std::string base64_of_file(const fs::path& path) {
  shell::update::SpawnProcessRunner runner;
  auto outcome = runner.run({"base64", "-w0", path.string()}, nullptr, true);
  if (!outcome || outcome->exit_status != 0) return {};
  return std::string(outcome->standard_output.view());
}

// `data` in a finished private temporary file, as a download leaves it.
inline shell::update::PrivateTempFile package_file(const std::string& data, const fs::path& temp_base = {}) {
  auto file = shell::update::PrivateTempFile::create(data, "", temp_base);
  if (!file) throw std::runtime_error("test package file: " + file.error().message);
  return std::move(*file);
}

// A key pair made by the real minisign tool, and signatures made with it.
class MinisignKeys {
 public:
  MinisignKeys() {
    run_tool({"minisign", "-G", "-W", "-p", (dir_ / "key.pub").string(), "-s", (dir_ / "key.sec").string()});
    public_key_base64_ = base64_of_file(dir_ / "key.pub");
  }
  const std::string& public_key_base64() const { return public_key_base64_; }
  fs::path public_key_file() const { return dir_ / "key.pub"; }

  // The .minisig file text for `data`.
  std::string signature_file(const std::string& data, bool legacy = false,
                             const std::string& trusted_comment = "timestamp:1 file:package") const {
    const fs::path file = dir_ / "data";
    write_file(file, data);
    std::vector<std::string> argv{"minisign", "-S", "-s", (dir_ / "key.sec").string(), "-m", file.string(),
                                  "-t", trusted_comment};
    if (legacy) argv.insert(argv.begin() + 2, "-l");
    run_tool(argv);
    std::string text = read_file(dir_ / "data.minisig");
    fs::remove(dir_ / "data.minisig");
    return text;
  }
  std::string signature_base64(const std::string& data, bool legacy = false) const {
    return encode_base64(signature_file(data, legacy));
  }

  static std::string encode_base64(const std::string& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
  }

  // Bytes in a package file wrapped as verified, the only way an installer
  // accepts them; the file lives in a private directory under `temp_base`.
  shell::update::VerifiedPackage verified(const std::string& data, const fs::path& temp_base = {}) const {
    auto package = shell::update::verify_package(package_file(data, temp_base), signature_base64(data),
                                                 public_key_base64_);
    if (!package) throw std::runtime_error("test package did not verify: " + package.error().message);
    return std::move(*package);
  }

 private:
  TempDir dir_;
  std::string public_key_base64_;
};

// Replaces PATH for the life of the object (fake programs first, or alone).
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() {
    if (old_) ::setenv("PATH", old_->c_str(), 1);
    else ::unsetenv("PATH");
  }

 private:
  std::optional<std::string> old_;
};

// Fake programs: each records its name and argv to <log>/calls (one argument
// a line, a call ending with "--end--") and its standard input to
// <log>/stdin.<name>, then runs `body`.
class FakePrograms {
 public:
  FakePrograms() { fs::create_directories(bin()); fs::create_directories(log()); }
  fs::path bin() const { return dir_ / "bin"; }
  fs::path log() const { return dir_ / "log"; }

  void add(const std::string& name, const std::string& body) {
    std::string script = "#!/bin/sh\n"
                         "LOG='" + log().string() + "'\n"
                         "{ printf '%s\\n' '" + name + "'; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; "
                         "printf '%s\\n' '--end--'; } >> \"$LOG/calls\"\n"
                         "/bin/cat >> \"$LOG/stdin." + name + "\"\n" + body + "\n";
    write_file(bin() / name, script, fs::perms::owner_all);
  }

  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> result;
    std::istringstream in(read_file(log() / "calls"));
    std::vector<std::string> call;
    for (std::string line; std::getline(in, line);) {
      if (line == "--end--") {
        result.push_back(std::move(call));
        call.clear();
      } else {
        call.push_back(line);
      }
    }
    return result;
  }
  std::string stdin_of(const std::string& name) const { return read_file(log() / ("stdin." + name)); }

 private:
  TempDir dir_;
};

}  // namespace update_test
