// A map laid out at build time and searched without probing: one hash, one displacement
// pair, one key comparison. Constant data; lookups are pure and safe from any thread.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>

#include "shell/assets/siphash.hpp"

namespace shell {

struct DisplacementPair {
  std::uint32_t first = 0;   // d1: multiplies f1
  std::uint32_t second = 0;  // d2: added as is
};

// The three parts of a key's hash that place it: g picks the displacement pair, f1 and f2
// are combined with that pair into the entry position.
struct PerfectHashParts {
  std::uint32_t g = 0;
  std::uint32_t f1 = 0;
  std::uint32_t f2 = 0;
};

// SipHash-1-3-128 with k0 = 0 and k1 = hash_key over the key's bytes.
inline PerfectHashParts perfect_hash_parts(std::uint64_t hash_key, std::string_view key) {
  const SipHash128 h = siphash13_128(0, hash_key, key);
  return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1),
          static_cast<std::uint32_t>(h.h2)};
}

// Entry position for a key; unsigned 32-bit arithmetic with wrap-around throughout.
inline std::uint32_t perfect_hash_position(const PerfectHashParts& parts, DisplacementPair pair,
                                           std::uint32_t entry_count) {
  const std::uint32_t mixed = pair.second + parts.f1 * pair.first + parts.f2;
  return mixed % entry_count;
}

template <typename Entry>
concept KeyedEntry = requires(const Entry& entry) {
  { entry.key } -> std::convertible_to<std::string_view>;
};

// Entry: the record stored per key; it carries its `key` (text) beside its value fields.
template <KeyedEntry Entry>
struct PerfectHashMap {
  std::span<const DisplacementPair> displacements;
  std::span<const Entry> entries;
  std::uint64_t hash_key = 0;

  // The entry that holds the key, or nullptr. A map without displacement pairs is empty.
  const Entry* find(std::string_view key) const {
    if (displacements.empty() || entries.empty()) return nullptr;
    const PerfectHashParts parts = perfect_hash_parts(hash_key, key);
    const auto pair_count = static_cast<std::uint32_t>(displacements.size());
    const DisplacementPair pair = displacements[parts.g % pair_count];
    const Entry& entry = entries[perfect_hash_position(parts, pair, static_cast<std::uint32_t>(entries.size()))];
    return std::string_view(entry.key) == key ? &entry : nullptr;
  }
};

}  // namespace shell
