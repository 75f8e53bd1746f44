#include "shell/http/trust_database.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "shell/base/write_all.hpp"

namespace shell::http {

namespace {

constexpr std::string_view SYSTEM_CA_FILE = "/etc/ssl/certs/ca-certificates.crt";
constexpr std::string_view SYSTEM_CA_DIR = "/etc/ssl/certs";

std::string env_or(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::string(fallback);
}

// The file's text, or nothing when it is not a regular file (a FIFO would
// block the read) or cannot be read.
std::optional<std::string> read_regular_file(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return std::nullopt;
  return text;
}

// Appends each certificate block of `text` that parses; a broken one is left
// out so that it cannot spoil the rest of the store.
void append_certificates(std::string_view text, std::string& out) {
  constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view end = "-----END CERTIFICATE-----";
  std::size_t position = 0;
  for (;;) {
    const auto first = text.find(begin, position);
    if (first == std::string_view::npos) return;
    const auto last = text.find(end, first + begin.size());
    if (last == std::string_view::npos) return;
    // A BEGIN line before the END line starts the block that END closes.
    const auto restart = text.rfind(begin, last);
    const std::string block(text.substr(restart, last + end.size() - restart));
    position = last + end.size();
    GErrorPtr error;
    const auto certificate = GObjectPtr<GTlsCertificate>::adopt(
        g_tls_certificate_new_from_pem(block.c_str(), gssize(block.size()), error.out()));
    if (!certificate) continue;
    out.append(block).push_back('\n');
  }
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

void append_directory(const std::filesystem::path& directory, std::string& out) {
  std::error_code error;
  std::filesystem::directory_iterator entry(directory, error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    if (!is_hashed_root_name(entry->path().filename().string())) continue;
    if (const auto text = read_regular_file(entry->path())) append_certificates(*text, out);
  }
}

std::string system_store_pem() {
  std::string pem;
  if (const auto text = read_regular_file(env_or("SSL_CERT_FILE", SYSTEM_CA_FILE))) append_certificates(*text, pem);
  // Several directories, as OpenSSL reads the variable.
  const std::string directories = env_or("SSL_CERT_DIR", SYSTEM_CA_DIR);
  std::string_view rest = directories;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view directory = rest.substr(0, colon);
    if (!directory.empty()) append_directory(std::filesystem::path(directory), pem);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  }
  return pem;
}

}  // namespace

Result<TrustDatabase> TrustDatabase::make(const TrustRoots& trust) {
  const auto* given = std::get_if<PemRoots>(&trust);
  std::string system;
  const std::string_view pem = given ? given->pem : std::string_view(system = system_store_pem());
  if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) return fail("no trusted root certificates were found");
  // An unnamed in-memory file hands GIO the roots without writing them anywhere.
  UniqueFd file(::memfd_create("trusted-roots", MFD_CLOEXEC));
  if (!file) return fail("the trusted root certificates could not be staged");
  if (!write_all(file.get(), pem)) return fail("the trusted root certificates could not be staged");
  const std::string path = "/proc/self/fd/" + std::to_string(file.get());
  GErrorPtr error;
  auto database = GObjectPtr<GTlsDatabase>::adopt(g_tls_file_database_new(path.c_str(), error.out()));
  if (!database) return fail("the trusted root certificates could not be read: " + error.message());
  return TrustDatabase(std::move(file), std::move(database));
}

TrustDatabase::TrustDatabase(UniqueFd file, GObjectPtr<GTlsDatabase> database)
    : file_(std::move(file)), database_(std::move(database)) {}

TrustDatabase::TrustDatabase(TrustDatabase&& other) noexcept
    : file_(std::move(other.file_)), database_(std::move(other.database_)) {}

TrustDatabase& TrustDatabase::operator=(TrustDatabase&& other) noexcept {
  std::swap(file_, other.file_);
  std::swap(database_, other.database_);
  return *this;
}

TrustDatabase::~TrustDatabase() {
  database_.reset();  // before the file it reads from
  file_.reset();
}

}  // namespace shell::http
