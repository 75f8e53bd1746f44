// Bytes as text for keys and tokens.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace shell {

// Lowercase hex, two digits per byte, high digit first.
std::string hex_encode(std::span<const std::uint8_t> bytes);

}  // namespace shell
