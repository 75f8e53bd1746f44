/*
 * Collects this process's argument list and working directory as D-Bus-ready strings, making
 * invalid UTF-8 lossy (arguments) or dropping it (directory).
 */
#include "shell/single_instance/launch_info.hpp"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>

#include "shell/base/gobject_ptr.hpp"

namespace shell {

std::string lossy_utf8(std::string_view text) {
  // g_utf8_validate_len refuses NUL bytes, which D-Bus strings cannot carry either.
  if (g_utf8_validate_len(text.data(), text.size(), nullptr)) return std::string(text);
  GUniquePtr<char> valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return valid ? std::string(valid.get()) : std::string();
}

std::vector<std::string> current_process_argv() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  if (!in) return {};
  // The file holds each argument followed by a NUL. For "app\0-x\0\0" the loop yields "app", "-x"
  // and "", then stops once start passes the last NUL, so the final terminator adds no empty
  // entry.
  const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> argv;
  std::size_t start = 0;
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();  // a rewritten title may lack the final NUL
    argv.push_back(lossy_utf8(std::string_view(raw).substr(start, end - start)));
    start = end + 1;
  }
  return argv;
}

std::string current_process_cwd() {
  std::string buffer(256, '\0');
  // On ERANGE the buffer grows fourfold, from 256 bytes up to 256×4^7 on the eighth attempt; any
  // other error gives up with an empty string.
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (getcwd(buffer.data(), buffer.size())) {
      // getcwd writes a NUL-terminated path, so the string is cut to that length before
      // validation.
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return g_utf8_validate_len(buffer.data(), buffer.size(), nullptr) ? buffer : std::string();
    }
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 4);
  }
  return {};
}

}  // namespace shell
