// SipHash with 128-bit output: the keyed hash behind the build-time perfect-hash tables.
// Pure functions; any thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace shell {

struct SipHash128 {
  std::uint64_t h1 = 0;  // first output word
  std::uint64_t h2 = 0;  // second output word
  friend bool operator==(const SipHash128&, const SipHash128&) = default;
};

// SipHash-c-d in its 128-bit form, key (k0, k1), over the bytes as given (nothing appended).
template <int CompressionRounds, int FinalizationRounds>
constexpr SipHash128 siphash_128(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes) {
  std::uint64_t v0 = k0 ^ 0x736f6d6570736575ULL;
  std::uint64_t v1 = k1 ^ 0x646f72616e646f6dULL ^ 0xee;
  std::uint64_t v2 = k0 ^ 0x6c7967656e657261ULL;
  std::uint64_t v3 = k1 ^ 0x7465646279746573ULL;

  auto round = [&] {
    v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
    v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
  };
  auto compress = [&](std::uint64_t m) {
    v3 ^= m;
    for (int i = 0; i < CompressionRounds; ++i) round();
    v0 ^= m;
  };

  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t at = 0; at < whole; at += 8) {
    std::uint64_t m = 0;
    for (int i = 0; i < 8; ++i) m |= std::uint64_t{bytes[at + i]} << (8 * i);
    compress(m);
  }
  // Last block: the remaining bytes, little-endian, with the length's low byte on top.
  std::uint64_t last = std::uint64_t{bytes.size() & 0xff} << 56;
  for (std::size_t i = whole; i < bytes.size(); ++i) last |= std::uint64_t{bytes[i]} << (8 * (i - whole));
  compress(last);

  v2 ^= 0xee;
  for (int i = 0; i < FinalizationRounds; ++i) round();
  const std::uint64_t h1 = v0 ^ v1 ^ v2 ^ v3;
  v1 ^= 0xdd;
  for (int i = 0; i < FinalizationRounds; ++i) round();
  return {h1, v0 ^ v1 ^ v2 ^ v3};
}

// SipHash-1-3-128: one compression round per block, three finalization rounds.
inline SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes) {
  return siphash_128<1, 3>(k0, k1, bytes);
}

inline SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view text) {
  return siphash13_128(k0, k1, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace shell
