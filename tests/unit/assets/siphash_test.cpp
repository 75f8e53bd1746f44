// SipHash-2-4-128 against the vectors published with the SipHash authors' reference code
// (key 00..0f, message 00..len-1, output bytes h1 then h2, little-endian); SipHash-1-3-128
// against vectors printed by siphash_vectors.py, a separately written implementation that
// reproduces those published 2-4 vectors.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/assets/perfect_hash_map.hpp"
#include "shell/assets/siphash.hpp"

namespace {

constexpr std::uint64_t kK0 = 0x0706050403020100ULL;
constexpr std::uint64_t kK1 = 0x0f0e0d0c0b0a0908ULL;

std::vector<std::uint8_t> counting_bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

std::string little_endian_hex(const shell::SipHash128& h) {
  std::string out;
  char hex[3];
  for (std::uint64_t word : {h.h1, h.h2}) {
    for (int i = 0; i < 8; ++i) {
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>((word >> (8 * i)) & 0xff));
      out += hex;
    }
  }
  return out;
}

TEST(SipHash, TwoFourMatchesReferenceVectors) {
  const struct { std::size_t length; const char* hex; } cases[] = {
      {0, "a3817f04ba25a8e66df67214c7550293"},
      {1, "da87c1d86b99af44347659119b22fc45"},
      {15, "5493e99933b0a8117e08ec0f97cfc3d9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(little_endian_hex(shell::siphash_128<2, 4>(kK0, kK1, counting_bytes(c.length))), c.hex) << c.length;
  }
}

TEST(SipHash, OneThreeMatchesIndependentVectors) {
  // Lengths around the 8-byte block edges, where padding faults show.
  const struct { std::size_t length; std::uint64_t h1, h2; } cases[] = {
      {0, 0xbea58827b2bc7ee7ULL, 0x013030dd6adb62fdULL},  {1, 0xa8edd36004376ffcULL, 0x63f02f2bcc73055eULL},
      {7, 0xc3e0aaf223b98410ULL, 0x77ab4808c82e2fa6ULL},  {8, 0xb4dae3d5e1fe12aaULL, 0x99c7f935ab164f72ULL},
      {9, 0x9439f32c04b8dd81ULL, 0x427c1394000e72f4ULL},  {15, 0x6c52bdb205557ec1ULL, 0x09017e1eeccd2129ULL},
      {16, 0xeb8e511557d9a8d0ULL, 0x93179e3df8b013b5ULL}, {63, 0x6f42fe4ee300584cULL, 0xad6052a70a6b9f07ULL},
      {64, 0x36a54a4bf2de5312ULL, 0xc2666aba59a7c84eULL},
  };
  for (const auto& c : cases) {
    const shell::SipHash128 h = shell::siphash13_128(kK0, kK1, counting_bytes(c.length));
    EXPECT_EQ(h.h1, c.h1) << c.length;
    EXPECT_EQ(h.h2, c.h2) << c.length;
  }
}

TEST(PerfectHashLookupRule, SplitsTheHashAndWrapsAt32Bits) {
  // k0 = 0, k1 = hash key over "/index.html": h1 = 0x67e90f015ba0187f, h2 = 0x8e34b778be836062.
  const shell::PerfectHashParts parts = shell::perfect_hash_parts(0xE207DE9EB6020399ULL, "/index.html");
  EXPECT_EQ(parts.g, 0x67e90f01u);
  EXPECT_EQ(parts.f1, 0x5ba0187fu);
  EXPECT_EQ(parts.f2, 0xbe836062u);

  // Expected positions from (d2 + f1*d1 + f2) mod 2^32 mod n; the last two differ from
  // arithmetic without wrap-around (875 and 1).
  const struct { std::uint32_t d1, d2, n, position; } cases[] = {
      {7, 11, 13, 10}, {0, 0, 1, 0}, {0xffffffffu, 0xfffffff0u, 1000, 227}, {3, 0, 5, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(shell::perfect_hash_position(parts, {c.d1, c.d2}, c.n), c.position) << c.d1 << " " << c.d2;
  }
}

}  // namespace
