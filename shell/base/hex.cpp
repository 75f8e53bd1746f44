/*
 * Turns bytes into lowercase hex, high nibble first through digits[b >> 4], so the byte 0xa5 gives
 * "a5".
 */
#include "shell/base/hex.hpp"

namespace shell {

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0x0f];
  }
  return out;
}

}  // namespace shell
