// minisign signatures (Ed25519 via libsodium), and the proof that a package
// was verified. Pure; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/base/error.hpp"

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

// Checks the key id, the signature over the data and the global signature
// over the trusted comment.
Result<void> verify_minisign(std::string_view data, const MinisignSignature& signature, const MinisignPublicKey& key);

// Package bytes whose signature has been checked. Only verify_package makes
// one, so whatever takes a VerifiedPackage cannot run on unchecked bytes.
class VerifiedPackage {
 public:
  VerifiedPackage(VerifiedPackage&&) noexcept = default;
  VerifiedPackage& operator=(VerifiedPackage&&) noexcept = default;
  VerifiedPackage(const VerifiedPackage&) = delete;
  VerifiedPackage& operator=(const VerifiedPackage&) = delete;

  const std::string& bytes() const noexcept { return bytes_; }

 private:
  explicit VerifiedPackage(std::string bytes) : bytes_(std::move(bytes)) {}
  friend Result<VerifiedPackage> verify_package(std::string bytes, std::string_view signature_base64,
                                                std::string_view public_key_base64);
  std::string bytes_;
};

// Parses key and signature and verifies `bytes`; on success hands them back as
// a VerifiedPackage.
Result<VerifiedPackage> verify_package(std::string bytes, std::string_view signature_base64,
                                       std::string_view public_key_base64);

}  // namespace shell::update
