/*
 * Parses minisign public-key and signature files, each given as base64 of the whole file, and
 * checks a package file against them with libsodium. verify_package runs the steps in order: parse
 * the key, parse the signature, then verify_minisign_file. That check compares key ids, verifies
 * the Ed25519 signature over the file (or over its BLAKE2b-512 digest for an "ED" signature), and
 * finally verifies the global signature that binds the trusted comment. A package comes back as a
 * VerifiedPackage only when every step passes.
 */
#include "shell/update/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "shell/update/file_io.hpp"
#include "shell/update/text_lines.hpp"

namespace shell::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// sodium_init returns 0, or 1 when already initialised, and -1 on failure; the function-local
// static runs it once for all threads and keeps the answer.
bool ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Strips spaces, tabs, CR and LF from both ends, so " ab\r\n" gives "ab"; all-blank text gives an
// empty view.
std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Strict standard base64 (padding required, nothing else allowed).
std::optional<std::string> decode_base64(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  // Three bytes per four characters, plus slack: 8 characters give a 9-byte buffer for at most 6
  // decoded bytes, and the decoded length trims it below.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // No ignore set is passed, so whitespace inside the text fails the decode; requiring `end` to
  // reach the text's end rejects trailing characters the decoder stopped at.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

// BLAKE2b-512 of the whole file, read in pieces: what an "ED" signature signs.
Result<std::array<unsigned char, 64>> blake2b_512_of_file(const std::filesystem::path& path) {
  crypto_generichash_state state;
  // Unkeyed, with a 64-byte digest; the state is fed piece by piece, so the file is never held
  // whole.
  crypto_generichash_init(&state, nullptr, 0, 64);
  auto read = read_in_pieces(path, [&](std::string_view piece) {
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
  });
  // A read failure returns before finalising, so a partial digest is never produced.
  if (!read) return std::unexpected(read.error());
  std::array<unsigned char, 64> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

}  // namespace

Result<MinisignPublicKey> MinisignPublicKey::from_base64_file(std::string_view base64_file) {
  const auto file = decode_base64(base64_file);
  if (!file) return fail("the updater public key is not valid base64");
  const auto lines = split_lines(*file);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix))
    return fail("the updater public key is not a minisign public-key file");
  const auto raw = decode_base64(lines[1]);
  // 42 bytes: the two-byte algorithm tag "Ed", the 8-byte key id, then the 32-byte Ed25519 key,
  // copied out below from offsets 2 and 10.
  if (!raw || raw->size() != 2 + 8 + 32 || !raw->starts_with("Ed"))
    return fail("the updater public key is not a minisign Ed25519 key");
  for (std::size_t i = 2; i < lines.size(); ++i)
    if (!trim(lines[i]).empty()) return fail("the updater public key has trailing content");
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<MinisignSignature> MinisignSignature::from_base64_file(std::string_view base64_file) {
  const auto file = decode_base64(base64_file);
  if (!file) return fail("the update signature is not valid base64");
  const auto lines = split_lines(*file);
  // Four lines are needed: untrusted comment, signature, trusted comment and global signature;
  // only blank lines may follow them.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
    return fail("the update signature is not a minisign signature file");
  for (std::size_t i = 4; i < lines.size(); ++i)
    if (!trim(lines[i]).empty()) return fail("the update signature has trailing content");
  const auto raw = decode_base64(lines[1]);
  // 74 bytes: the two-byte algorithm tag, the 8-byte key id and the 64-byte Ed25519 signature.
  if (!raw || raw->size() != 2 + 8 + 64) return fail("the update signature line is malformed");
  MinisignSignature signature;
  if (raw->starts_with("ED"))
    signature.prehashed = true;
  else if (!raw->starts_with("Ed"))
    return fail("the update signature uses an unknown algorithm");
  std::memcpy(signature.key_id.data(), raw->data() + 2, 8);
  std::memcpy(signature.signature.data(), raw->data() + 10, 64);
  // Kept verbatim after the prefix, because the global signature covers exactly these bytes.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  const auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64) return fail("the update signature's global signature is malformed");
  std::memcpy(signature.global_signature.data(), global->data(), 64);
  return signature;
}

Result<void> verify_minisign_file(const std::filesystem::path& path, const MinisignSignature& signature,
                                  const MinisignPublicKey& key) {
  if (!ensure_sodium()) return fail("libsodium could not be initialised");
  // Comparing key ids first gives a plain error for a signature made with a different key, before
  // any signature math runs.
  if (signature.key_id != key.key_id) return fail("the update was signed with another key");

  auto signed_message_matches = [&](const unsigned char* message, std::size_t length) {
    return crypto_sign_verify_detached(signature.signature.data(), message, length, key.key.data()) == 0;
  };
  bool matches = false;
  if (signature.prehashed) {
    auto digest = blake2b_512_of_file(path);
    if (!digest) return std::unexpected(digest.error());
    matches = signed_message_matches(digest->data(), digest->size());
  } else {
    auto file = MappedFile::open(path);
    if (!file) return std::unexpected(file.error());
    const std::string_view bytes = file->bytes();
    matches = signed_message_matches(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  if (!matches) return fail("the update's signature does not match");

  // The global message is the 64 signature bytes followed by the trusted comment text, with no
  // separator. It is checked only after the file signature has matched.
  std::string global(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  global += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                                  key.key.data()) != 0)
    return fail("the update signature's trusted comment does not match");
  return {};
}

// `file` is taken by value. On any failed step it is destroyed here, which removes the download
// and its directory; only on success is it moved into the VerifiedPackage.
Result<VerifiedPackage> verify_package(PrivateTempFile file, std::string_view signature_base64,
                                       std::string_view public_key_base64) {
  auto key = MinisignPublicKey::from_base64_file(public_key_base64);
  if (!key) return std::unexpected(key.error());
  auto signature = MinisignSignature::from_base64_file(signature_base64);
  if (!signature) return std::unexpected(signature.error());
  if (auto verified = verify_minisign_file(file.path(), *signature, *key); !verified)
    return std::unexpected(verified.error());
  return VerifiedPackage(std::move(file));
}

}  // namespace shell::update
