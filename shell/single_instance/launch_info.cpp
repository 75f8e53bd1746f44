#include "shell/single_instance/launch_info.hpp"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "shell/base/gobject_ptr.hpp"
#include "shell/base/this_process.hpp"

namespace shell {

std::string lossy_utf8(std::string_view text) {
  // g_utf8_validate_len refuses NUL bytes, which D-Bus strings cannot carry either.
  if (g_utf8_validate_len(text.data(), text.size(), nullptr)) return std::string(text);
  GUniquePtr<char> valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return valid ? std::string(valid.get()) : std::string();
}

std::vector<std::string> current_process_argv() {
  std::vector<std::string> argv;
  for (const auto& arg : this_process().arguments) argv.push_back(lossy_utf8(arg));
  return argv;
}

std::string current_process_cwd() {
  std::string buffer(256, '\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (getcwd(buffer.data(), buffer.size())) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return g_utf8_validate_len(buffer.data(), buffer.size(), nullptr) ? buffer : std::string();
    }
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 4);
  }
  return {};
}

}  // namespace shell
