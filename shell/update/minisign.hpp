// minisign signatures (Ed25519 via libsodium), and the proof that a package
// was verified. Reads the package's file; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/base/error.hpp"
#include "shell/update/private_temp_file.hpp"

namespace shell::update {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};

  // `base64_file`: standard base64 of the whole key file: an "untrusted
  // comment: " line, then the base64 of "Ed" + key id + key.
  static Result<MinisignPublicKey> from_base64_file(std::string_view base64_file);
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": signs BLAKE2b-512 of the data; "Ed": the data
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};  // over signature || trusted comment

  // `base64_file`: standard base64 of the whole .minisig file (four lines).
  static Result<MinisignSignature> from_base64_file(std::string_view base64_file);
};

// Checks the key id, the signature over the file's bytes and the global
// signature over the trusted comment. A prehashed signature reads the file as a
// stream; a legacy one signs the bytes themselves, which Ed25519 needs whole.
Result<void> verify_minisign_file(const std::filesystem::path& path, const MinisignSignature& signature,
                                  const MinisignPublicKey& key);

// A package file whose signature has been checked. Only verify_package makes
// one, so whatever takes a VerifiedPackage cannot run on unchecked bytes. The
// file goes when the package does.
class VerifiedPackage {
 public:
  VerifiedPackage(VerifiedPackage&&) noexcept = default;
  VerifiedPackage& operator=(VerifiedPackage&&) = delete;
  VerifiedPackage(const VerifiedPackage&) = delete;
  VerifiedPackage& operator=(const VerifiedPackage&) = delete;

  const std::filesystem::path& path() const noexcept { return file_.path(); }

 private:
  explicit VerifiedPackage(PrivateTempFile file) : file_(std::move(file)) {}
  friend Result<VerifiedPackage> verify_package(PrivateTempFile file, std::string_view signature_base64,
                                                std::string_view public_key_base64);
  PrivateTempFile file_;
};

// Parses key and signature and verifies the finished `file`; on success hands
// it back as a VerifiedPackage (on failure it is removed).
Result<VerifiedPackage> verify_package(PrivateTempFile file, std::string_view signature_base64,
                                       std::string_view public_key_base64);

}  // namespace shell::update
