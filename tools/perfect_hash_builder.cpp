/*
 * Searches at build time for a hash-and-displace layout of distinct keys. build_perfect_hash
 * rejects key sets that are too large or hold duplicates, then draws hash keys from a seeded
 * Mersenne Twister until try_hash_key places every key. try_hash_key groups keys into buckets by g
 * and handles the largest buckets first. For each bucket it finds the first displacement pair that
 * puts all its keys on positions no earlier bucket owns. It records each bucket's pair and each
 * position's key index as the layout.
 */
#include "perfect_hash_builder.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>
#include <set>
#include <string_view>

namespace shell::gen {

namespace {

// With keys averaging four per bucket, pair_count is the ceiling of n/4, e.g. 10 keys give 3
// buckets and 3 pairs.
constexpr std::size_t kKeysPerBucket = 4;

// Tries to place every bucket under one hash key; fills `layout` on success.
bool try_hash_key(std::span<const std::string> keys, std::uint64_t hash_key, PerfectHashLayout& layout) {
  const auto n = static_cast<std::uint32_t>(keys.size());
  const auto pair_count = static_cast<std::uint32_t>((keys.size() + kKeysPerBucket - 1) / kKeysPerBucket);

  std::vector<PerfectHashParts> parts(keys.size());
  std::vector<std::vector<std::size_t>> buckets(pair_count);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    parts[i] = perfect_hash_parts(hash_key, keys[i]);
    buckets[parts[i].g % pair_count].push_back(i);
  }
  std::vector<std::uint32_t> bucket_order(pair_count);
  std::iota(bucket_order.begin(), bucket_order.end(), 0u);
  // The stable sort keeps bucket index order among equal sizes, so the same keys and hash key give
  // the same layout.
  std::stable_sort(bucket_order.begin(), bucket_order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return buckets[a].size() > buckets[b].size(); });

  constexpr std::size_t kFree = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> owner(keys.size(), kFree);
  std::vector<DisplacementPair> displacements(pair_count);
  // Marks positions taken by the bucket being tried; a new stamp per try avoids clearing.
  std::vector<std::uint64_t> stamp(keys.size(), 0);
  std::uint64_t current = 0;
  std::vector<std::uint32_t> positions;

  for (std::uint32_t bucket : bucket_order) {
    const auto& members = buckets[bucket];
    if (members.empty()) break;  // sorted: only empty buckets follow
    bool placed = false;
    // All n × n pairs are tried with d1 outermost, and the first one that fits is kept.
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        ++current;
        positions.clear();
        bool fits = true;
        for (std::size_t key : members) {
          const std::uint32_t at = perfect_hash_position(parts[key], {d1, d2}, n);
          // A position is refused if an earlier bucket owns it or if another key of this same
          // bucket already landed there in this try.
          if (owner[at] != kFree || stamp[at] == current) {
            fits = false;
            break;
          }
          stamp[at] = current;
          positions.push_back(at);
        }
        if (!fits) continue;
        // Owners are committed only once the whole bucket fits, so a partial try leaves no trace.
        for (std::size_t i = 0; i < members.size(); ++i) owner[positions[i]] = members[i];
        displacements[bucket] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return false;
  }

  layout.hash_key = hash_key;
  layout.displacements = std::move(displacements);
  // On success all n keys sit on distinct positions among n, so order is a permutation of the key
  // indices.
  layout.order = std::move(owner);
  return true;
}

}  // namespace

Result<PerfectHashLayout> build_perfect_hash(std::span<const std::string> keys, std::uint64_t seed,
                                             int max_attempts) {
  // Positions and displacements are 32-bit, so the key count must fit.
  if (keys.size() > std::numeric_limits<std::uint32_t>::max()) return fail("too many keys for a 32-bit table");
  std::set<std::string_view> seen;
  for (const std::string& key : keys) {
    if (!seen.insert(key).second) return fail("duplicate key: " + key);
  }

  std::mt19937_64 random(seed);
  // No keys still draws one hash key, and leaves both vectors empty.
  if (keys.empty()) return PerfectHashLayout{random(), {}, {}};

  PerfectHashLayout layout;
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    // try_hash_key writes layout only on success, so failed attempts leave it untouched.
    if (try_hash_key(keys, random(), layout)) return layout;
  }
  return fail("no perfect-hash layout found for " + std::to_string(keys.size()) + " keys");
}

}  // namespace shell::gen
