// The build-time layout search against the run-time lookup: every key found where it was put,
// nothing else found, for tables of many sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "perfect_hash_builder.hpp"
#include "shell/assets/perfect_hash_map.hpp"

namespace {

// Row type stored in the map; it carries the key and its position in the input, so a lookup can be
// checked for returning the right entry, not just some entry.
struct Entry {
  std::string_view key;
  std::size_t index;  // which input key this is
};

std::vector<std::string> make_keys(std::size_t count) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < count; ++i) {
    // Every third key gets one of seven directory prefixes and a .js name, the rest a flat .html
    // name; i keeps keys distinct, e.g. i = 3 gives "/dir3/file-3.js" and i = 1 gives
    // "/file-1.html".
    keys.push_back(i % 3 == 0 ? "/dir" + std::to_string(i % 7) + "/file-" + std::to_string(i) + ".js"
                              : "/file-" + std::to_string(i) + ".html");
  }
  return keys;
}

TEST(PerfectHashBuilder, EveryKeyIsFoundAndAbsentKeysAreNot) {
  // The sizes run from a single key up to 2000, so each run builds tables of very different sizes.
  for (std::size_t count : {1u, 2u, 3u, 7u, 50u, 500u, 2000u}) {
    SCOPED_TRACE(count);
    const std::vector<std::string> keys = make_keys(count);
    auto layout = shell::gen::build_perfect_hash(keys);
    ASSERT_TRUE(layout) << layout.error().message;
    ASSERT_EQ(layout->order.size(), count);
    ASSERT_FALSE(layout->displacements.empty());

    std::vector<Entry> entries;
    // The map is given its entries in the builder's order, so slot k holds keys[layout->order[k]]
    // together with that input position.
    for (std::size_t index : layout->order) entries.push_back({keys[index], index});
    const shell::PerfectHashMap<Entry> map{layout->displacements, entries, layout->hash_key};

    for (std::size_t i = 0; i < count; ++i) {
      const Entry* found = map.find(keys[i]);
      ASSERT_NE(found, nullptr) << keys[i];
      EXPECT_EQ(found->index, i);
    }
    // These are near misses of keys[0]: the empty string, a lone slash, keys[0] with a suffix,
    // without its first or last character, and a file number beyond every generated count.
    for (const std::string& absent : {std::string(""), std::string("/"), keys[0] + ".html", keys[0].substr(1),
                                      keys[0].substr(0, keys[0].size() - 1), std::string("/file-") + "999999.html"}) {
      EXPECT_EQ(map.find(absent), nullptr) << absent;
    }
  }
}

TEST(PerfectHashBuilder, NoKeysGiveAnEmptyMap) {
  // No keys is a success that yields an empty layout, not an error.
  auto layout = shell::gen::build_perfect_hash({});
  ASSERT_TRUE(layout);
  EXPECT_TRUE(layout->displacements.empty());
  EXPECT_TRUE(layout->order.empty());
  const shell::PerfectHashMap<Entry> map{layout->displacements, {}, layout->hash_key};
  EXPECT_EQ(map.find("/index.html"), nullptr);
  EXPECT_EQ(map.find(""), nullptr);
}

TEST(PerfectHashBuilder, RejectsDuplicateKeys) {
  const std::vector<std::string> keys = {"/a", "/b", "/a"};
  auto layout = shell::gen::build_perfect_hash(keys);
  ASSERT_FALSE(layout);
  // The error message has to name the repeated key.
  EXPECT_NE(layout.error().message.find("/a"), std::string::npos);
}

TEST(PerfectHashBuilder, SameInputGivesSameLayout) {
  const std::vector<std::string> keys = make_keys(40);
  auto first = shell::gen::build_perfect_hash(keys);
  auto second = shell::gen::build_perfect_hash(keys);
  ASSERT_TRUE(first && second);
  // Two builds from the same keys must agree on both hash_key and order.
  EXPECT_EQ(first->hash_key, second->hash_key);
  EXPECT_EQ(first->order, second->order);
}

}  // namespace
