// Build-time search for a PerfectHashMap layout (hash-and-displace): keys are grouped into
// buckets by g, the biggest buckets first get a displacement pair that puts all their keys in
// free entry positions; if some bucket finds none, the whole search starts over with another
// hash key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shell/assets/perfect_hash_map.hpp"
#include "shell/base/error.hpp"

namespace shell::gen {

struct PerfectHashLayout {
  std::uint64_t hash_key = 0;
  std::vector<DisplacementPair> displacements;  // empty exactly when there are no keys
  std::vector<std::size_t> order;               // order[position] = index of the key stored there
};

// Fails on duplicate keys, or when no hash key out of `max_attempts` works (practically never).
// The same keys and seed give the same layout, so builds are reproducible.
Result<PerfectHashLayout> build_perfect_hash(std::span<const std::string> keys,
                                             std::uint64_t seed = 0x51E1A55E7AB1E5ULL,
                                             int max_attempts = 1000);

}  // namespace shell::gen
