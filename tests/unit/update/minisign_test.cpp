/*
 * Tests minisign signature checking of a downloaded package, with key pairs made at test time by
 * the support code. Each test signs in the legacy and the prehashed form, or signs and then edits
 * the signature or key file. verify_package gets the package file, the base64 signature file and
 * the base64 public key. The refusal message tells a wrong key id, a failed signature and a
 * changed trusted comment apart. Local helpers decode a file's base64 lines, edit the raw bytes
 * and encode them again.
 */
#include "shell/update/minisign.hpp"

#include <gtest/gtest.h>

#include "update_test_support.hpp"

namespace {

using shell::update::MinisignPublicKey;
using shell::update::MinisignSignature;
using shell::update::verify_package;
using update_test::MinisignKeys;
using update_test::package_file;

// The output buffer is sized to the input, which is always enough because decoding shrinks the
// text. It is then cut to the decoded length. Any decode failure throws, so a bad fixture stops
// the test instead of feeding garbage in.
std::string decode_base64(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    throw std::runtime_error("bad base64 in test");
  out.resize(length);
  return out;
}

// getline drops each "\n", and a final newline yields no empty last element, so a four-line
// minisign file gives four lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Ends every line with "\n", so join_lines(lines_of(text)) gives back any text that ended in a
// newline.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Rewrites line `index` (a base64 line) of a minisign file after decoding it.
std::string with_line_bytes(const std::string& file, std::size_t index, const std::function<void(std::string&)>& edit) {
  auto lines = lines_of(file);
  std::string raw = decode_base64(lines.at(index));
  edit(raw);
  // Re-encodes the edited bytes with the same original base64 variant, so only the edited field
  // differs from the real file.
  lines[index] = MinisignKeys::encode_base64(raw);
  return join_lines(lines);
}

// The two key pairs are created once for the whole suite and shared by every test. Signing with
// one pair and checking with the other produces the wrong-key cases.
class Minisign : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    keys_ = new MinisignKeys();
    other_keys_ = new MinisignKeys();
  }
  static void TearDownTestSuite() {
    delete keys_;
    delete other_keys_;
  }
  static MinisignKeys* keys_;
  static MinisignKeys* other_keys_;
  // The explicit length keeps the bytes after the embedded NUL, which a plain C-string constructor
  // would drop. The 10000 'x' bytes make the package larger than a few bytes.
  const std::string data_ = std::string("package bytes\0\x01\x02\xff", 18) + std::string(10000, 'x');
};
MinisignKeys* Minisign::keys_ = nullptr;
MinisignKeys* Minisign::other_keys_ = nullptr;

// A non-legacy signature must parse as prehashed. Both forms must carry the support code's fixed
// trusted comment. An accepted package's file must hold the signed bytes unchanged.
TEST_F(Minisign, AcceptsRealSignaturesInBothFormats) {
  for (bool legacy : {false, true}) {
    const std::string signature = keys_->signature_base64(data_, legacy);
    auto parsed = MinisignSignature::from_base64_file(signature);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->prehashed, !legacy);
    EXPECT_EQ(parsed->trusted_comment, "timestamp:1 file:package");

    auto package = verify_package(package_file(data_), signature, keys_->public_key_base64());
    ASSERT_TRUE(package) << (legacy ? "legacy: " : "prehashed: ") << package.error().message;
    EXPECT_EQ(update_test::read_file(package->path()), data_);
  }
}

TEST_F(Minisign, RefusesChangedData) {
  for (bool legacy : {false, true}) {
    const std::string signature = keys_->signature_base64(data_, legacy);
    // Flips the lowest bit of the first, middle and last byte. Each must fail the signature
    // itself, not the key-id check.
    for (std::size_t at : {std::size_t{0}, data_.size() / 2, data_.size() - 1}) {
      std::string changed = data_;
      changed[at] ^= 0x01;
      auto package = verify_package(package_file(changed), signature, keys_->public_key_base64());
      ASSERT_FALSE(package) << "flipped byte " << at << (legacy ? " (legacy)" : "");
      EXPECT_EQ(package.error().message, "the update's signature does not match");
    }
    // A package one byte longer or one byte shorter must also be refused.
    EXPECT_FALSE(verify_package(package_file(data_ + "x"), signature, keys_->public_key_base64()));
    EXPECT_FALSE(verify_package(package_file(data_.substr(1)), signature, keys_->public_key_base64()));
  }
}

TEST_F(Minisign, ReadsAPackageFileLongerThanOnePieceAndRemovesItWhenRefused) {
  // 3 * 65536 + 7 = 196615 bytes. Read in 65536-byte pieces, that is three full pieces and a
  // 7-byte tail. Adding i / 65536 makes the same offset in different pieces hold different bytes.
  std::string large(3 * 65536 + 7, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = char(i * 131 + i / 65536);
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const std::string signature = keys_->signature_base64(large, legacy);
    auto package = verify_package(package_file(large), signature, keys_->public_key_base64());
    ASSERT_TRUE(package) << package.error().message;
    EXPECT_EQ(update_test::read_file(package->path()), large);

    // A byte changed in the last piece only.
    std::string changed = large;
    changed[large.size() - 3] ^= 0x10;
    auto file = package_file(changed);
    // The path is taken before the file is moved into verify_package, so the test can check
    // afterwards that the refused file was deleted.
    const auto path = file.path();
    auto refused = verify_package(std::move(file), signature, keys_->public_key_base64());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "the update's signature does not match");
    EXPECT_FALSE(std::filesystem::exists(path)) << "a refused package's file stays behind";
  }
}

TEST_F(Minisign, RefusesAnotherKey) {
  // The key id in the signature differs from the key's, so this fails before any signature math,
  // with its own message.
  auto package = verify_package(package_file(data_), other_keys_->signature_base64(data_), keys_->public_key_base64());
  ASSERT_FALSE(package);
  EXPECT_EQ(package.error().message, "the update was signed with another key");
}

TEST_F(Minisign, RefusesAnotherKeyUnderTheRightKeyId) {
  // Our key id, the other pair's key: only the signature check can catch it.
  const std::string ours = decode_base64(keys_->public_key_base64());
  const std::string theirs = decode_base64(other_keys_->public_key_base64());
  // In a minisign key line, the 2 algorithm bytes and the 8-byte key id come first. substr(10)
  // leaves only the other pair's 32-byte Ed25519 key.
  const std::string their_key = decode_base64(lines_of(theirs).at(1)).substr(10);
  const std::string forged = with_line_bytes(ours, 1, [&](std::string& raw) { raw.replace(10, 32, their_key); });
  auto package = verify_package(package_file(data_), keys_->signature_base64(data_), MinisignKeys::encode_base64(forged));
  ASSERT_FALSE(package);
  EXPECT_EQ(package.error().message, "the update's signature does not match");
}

TEST_F(Minisign, RefusesWrongKeyIdInTheSignature) {
  const std::string file = keys_->signature_file(data_);
  // Byte 2 of the decoded signature line is the first key-id byte after the 2 algorithm bytes.
  // Flipping it gives the key-id mismatch, not a signature failure.
  const std::string edited = with_line_bytes(file, 1, [](std::string& raw) { raw[2] ^= 0x40; });
  auto package = verify_package(package_file(data_), MinisignKeys::encode_base64(edited), keys_->public_key_base64());
  ASSERT_FALSE(package);
  EXPECT_EQ(package.error().message, "the update was signed with another key");
}

TEST_F(Minisign, RefusesChangedTrustedComment) {
  auto lines = lines_of(keys_->signature_file(data_));
  ASSERT_EQ(lines.size(), 4u);
  ASSERT_EQ(lines[2], "trusted comment: timestamp:1 file:package");
  lines[2] = "trusted comment: timestamp:2 file:package";
  auto package = verify_package(package_file(data_), MinisignKeys::encode_base64(join_lines(lines)), keys_->public_key_base64());
  ASSERT_FALSE(package);
  EXPECT_EQ(package.error().message, "the update signature's trusted comment does not match");
}

TEST_F(Minisign, RefusesMalformedInput) {
  const std::string file = keys_->signature_file(data_);
  const std::string pub = keys_->public_key_base64();
  auto lines = lines_of(file);
  // `good` is the whole valid signature file in base64. Most cases below change either only it or
  // only the key, so each case isolates one defect.
  const std::string good = MinisignKeys::encode_base64(file);

  struct Bad {
    const char* what;
    std::string signature;
    std::string key;
  };
  const std::vector<Bad> cases{
      {"signature not base64", "not base64!!", pub},
      {"signature base64 missing padding", good.substr(0, good.size() - 1), pub},
      {"signature with trailing junk", good + "AAAA*", pub},
      {"key not base64", good, "%%%%"},
      {"key empty", good, ""},
      {"key without comment line", good, MinisignKeys::encode_base64(lines_of(decode_base64(pub)).at(1) + "\n")},
      {"key line too short", good,
       MinisignKeys::encode_base64(with_line_bytes(decode_base64(pub), 1, [](std::string& raw) { raw.pop_back(); }))},
      {"key of another algorithm", good,
       MinisignKeys::encode_base64(with_line_bytes(decode_base64(pub), 1, [](std::string& raw) { raw[1] = 'X'; }))},
      {"three lines", MinisignKeys::encode_base64(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n"), pub},
      {"no trusted comment prefix",
       MinisignKeys::encode_base64(lines[0] + "\n" + lines[1] + "\ncomment: x\n" + lines[3] + "\n"), pub},
      {"signature line not base64",
       MinisignKeys::encode_base64(lines[0] + "\n!!!!\n" + lines[2] + "\n" + lines[3] + "\n"), pub},
      {"unknown algorithm",
       MinisignKeys::encode_base64(with_line_bytes(file, 1, [](std::string& raw) { raw[0] = 'X'; })), pub},
      {"short global signature",
       MinisignKeys::encode_base64(with_line_bytes(file, 3, [](std::string& raw) { raw.pop_back(); })), pub},
  };
  // Only the refusal is checked, not its message, because these inputs fail at different parsing
  // steps.
  for (const auto& bad : cases) EXPECT_FALSE(verify_package(package_file(data_), bad.signature, bad.key)) << bad.what;
}

TEST_F(Minisign, KeyFileParses) {
  auto key = MinisignPublicKey::from_base64_file(keys_->public_key_base64());
  ASSERT_TRUE(key) << key.error().message;
  const std::string raw = decode_base64(lines_of(update_test::read_file(keys_->public_key_file())).at(1));
  // The parsed key id must equal bytes 2 to 9 of the decoded key line, right after the 2-byte
  // algorithm tag.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(key->key_id.data()), 8), raw.substr(2, 8));
}

}  // namespace
