#include "shell/http/trust_database.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>

namespace shell::http {

namespace {

constexpr std::string_view SYSTEM_CA_FILE = "/etc/ssl/certs/ca-certificates.crt";
constexpr std::string_view SYSTEM_CA_DIR = "/etc/ssl/certs";

std::string env_or(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::string(fallback);
}

void append_file(const std::filesystem::path& path, std::string& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return;
  out.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  out.push_back('\n');
}

// A root in a certificate directory goes by its subject hash, "89abcdef.0" (the
// names c_rehash and update-ca-certificates give); other files there are not roots.
bool is_hashed_root_name(std::string_view name) {
  const auto dot = name.find('.');
  if (dot != 8 || dot + 1 == name.size()) return false;
  const auto hex = name.substr(0, 8);
  const auto index = name.substr(9);
  return std::ranges::all_of(hex, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }) &&
         std::ranges::all_of(index, [](char c) { return c >= '0' && c <= '9'; });
}

std::string system_store_pem() {
  std::string pem;
  append_file(env_or("SSL_CERT_FILE", SYSTEM_CA_FILE), pem);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(env_or("SSL_CERT_DIR", SYSTEM_CA_DIR), error)) {
    if (is_hashed_root_name(entry.path().filename().string())) append_file(entry.path(), pem);
  }
  return pem;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) return false;
    bytes.remove_prefix(std::size_t(written));
  }
  return true;
}

}  // namespace

Result<TrustDatabase> TrustDatabase::make(const TrustRoots& trust) {
  const auto* given = std::get_if<PemRoots>(&trust);
  std::string system;
  const std::string_view pem = given ? given->pem : std::string_view(system = system_store_pem());
  if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) return fail("no trusted root certificates were found");
  // An unnamed in-memory file hands GIO the roots without writing them anywhere.
  const int file = ::memfd_create("trusted-roots", MFD_CLOEXEC);
  if (file < 0) return fail("the trusted root certificates could not be staged");
  if (!write_all(file, pem)) {
    ::close(file);
    return fail("the trusted root certificates could not be staged");
  }
  const std::string path = "/proc/self/fd/" + std::to_string(file);
  GErrorPtr error;
  GTlsDatabase* database = g_tls_file_database_new(path.c_str(), error.out());
  if (!database) {
    ::close(file);
    return fail("the trusted root certificates could not be read: " + error.message());
  }
  return TrustDatabase(file, GObjectPtr<GTlsDatabase>::adopt(database));
}

TrustDatabase::TrustDatabase(int file, GObjectPtr<GTlsDatabase> database) : file_(file), database_(std::move(database)) {}

TrustDatabase::TrustDatabase(TrustDatabase&& other) noexcept
    : file_(std::exchange(other.file_, -1)), database_(std::move(other.database_)) {}

TrustDatabase& TrustDatabase::operator=(TrustDatabase&& other) noexcept {
  std::swap(file_, other.file_);
  std::swap(database_, other.database_);
  return *this;
}

TrustDatabase::~TrustDatabase() {
  database_.reset();
  if (file_ >= 0) ::close(file_);
}

}  // namespace shell::http
