// The provider over a table that the generator made at build time from a fixture directory
// (see CMakeLists.txt), and over hand-cut variants of it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "perfect_hash_builder.hpp"
#include "shell/assets/asset_keys.hpp"
#include "shell/assets/asset_table_provider.hpp"

namespace assets_test {
// The table generated from the fixture directory. Most tests read it, and the CSP test copies it
// to add hashes.
const shell::AssetTable& fixture_asset_table();
}

namespace {

// Reads a fixture file's raw bytes; keys begin with a slash, so they append straight to the
// directory.
std::vector<std::uint8_t> read_fixture(const std::string& key) {
  std::ifstream in(std::string(FIXTURE_DIR) + key, std::ios::binary);
  EXPECT_TRUE(in) << key;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The six files taken from the fixture directory. The table's seventh entry is /index.html, whose
// bytes the generator rewrote and which is checked on its own.
const char* const kFixtureKeys[] = {"/a/b/c.txt", "/big.txt", "/empty.bin", "/games/index.html",
                                    "/page.html", "/with space.txt"};

// A one-entry table whose stored bytes are `data`.
struct SingleEntryTable {
  // Keeps only a view of data, so the bytes must outlive the table built from it.
  explicit SingleEntryTable(std::span<const std::uint8_t> data) : entry{"/index.html", data} {}
  shell::AssetEntry entry;
  shell::DisplacementPair pair{0, 0};
  // A one-slot files table with hash key 1, no global hashes, and an empty HTML hash table with
  // the same key.
  shell::AssetTable table() const { return {{{&pair, 1}, {&entry, 1}, 1}, {}, {{}, {}, 1}}; }
};

const shell::AssetEntry& stored(std::string_view key) {
  const shell::AssetEntry* entry = assets_test::fixture_asset_table().files.find(key);
  EXPECT_NE(entry, nullptr) << key;
  return *entry;
}

TEST(AssetTableProvider, GetReturnsEachFileExactly) {
  const shell::AssetTableProvider provider(assets_test::fixture_asset_table());
  for (const char* key : kFixtureKeys) {
    EXPECT_EQ(provider.get(key), read_fixture(key)) << key;
  }
  // The generator's replacement was applied.
  EXPECT_EQ(provider.get("/index.html"), bytes_of("<!doctype html><p>replaced and replaced</p>\n"));
}

// Lookups take exact keys only: no slash is added, case is kept, a trailing slash is not dropped,
// and a directory has no entry of its own.
TEST(AssetTableProvider, GetOfAbsentKeysIsNone) {
  const shell::AssetTableProvider provider(assets_test::fixture_asset_table());
  for (const char* key : {"index.html", "/", "", "/other", "/games", "/games/", "/a/b", "/INDEX.HTML", "/index.html/"}) {
    EXPECT_EQ(provider.get(key), std::nullopt) << key;
  }
}

// serve tries the candidate keys in order and takes the first one found; an unknown path ends at
// the last candidate, /index.html.
TEST(AssetTableProvider, ResolvedPathsFindTheirFiles) {
  const shell::AssetTableProvider provider(assets_test::fixture_asset_table());
  auto serve = [&](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
    for (const std::string& key : shell::asset_candidate_keys(path)) {
      if (auto bytes = provider.get(key)) return bytes;
    }
    return std::nullopt;
  };
  EXPECT_EQ(serve("/games/"), read_fixture("/games/index.html"));
  EXPECT_EQ(serve("/page"), read_fixture("/page.html"));
  EXPECT_EQ(serve("/with%20space.txt"), read_fixture("/with space.txt"));
  EXPECT_EQ(serve("/nothing/here"), provider.get("/index.html"));
}

// Every truncation, even to zero bytes, gives no result rather than a partial file.
TEST(AssetTableProvider, StreamCutShortIsNone) {
  // The big file's stream spans several 4 KiB input blocks; cut it inside, and at, a block edge.
  const std::span<const std::uint8_t> big = stored("/big.txt").data;
  ASSERT_GT(big.size(), 2 * 4096u);
  for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{5000}, big.size() - 1}) {
    SingleEntryTable cut(big.first(length));
    EXPECT_EQ(shell::AssetTableProvider(cut.table()).get("/index.html"), std::nullopt) << length;
  }
  const std::span<const std::uint8_t> small = stored("/a/b/c.txt").data;
  SingleEntryTable cut(small.first(small.size() - 1));
  EXPECT_EQ(shell::AssetTableProvider(cut.table()).get("/index.html"), std::nullopt);
}

// Bytes that are no stream at all give no result. So do an early end with data left over and one
// extra byte after a complete stream, so a stream must end exactly where the stored bytes end.
TEST(AssetTableProvider, CorruptStreamIsNone) {
  const std::vector<std::uint8_t> not_brotli = bytes_of("<!doctype html>");
  // 0xFF first: an empty last meta-block, so the stream "ends" with the real data left over.
  std::vector<std::uint8_t> ends_early(stored("/big.txt").data.begin(), stored("/big.txt").data.end());
  ends_early[0] = 0xFF;
  std::vector<std::uint8_t> trailing(stored("/a/b/c.txt").data.begin(), stored("/a/b/c.txt").data.end());
  trailing.push_back(0);
  for (const auto& data : {not_brotli, ends_early, trailing}) {
    SingleEntryTable corrupt(data);
    EXPECT_EQ(shell::AssetTableProvider(corrupt.table()).get("/index.html"), std::nullopt);
  }
}

// iter returns the stored, still compressed bytes as views into the table, in entry order.
TEST(AssetTableProvider, IterGivesStoredBytesInEntryOrder) {
  const shell::AssetTable& table = assets_test::fixture_asset_table();
  const auto pairs = shell::AssetTableProvider(table).iter();
  ASSERT_EQ(pairs.size(), 7u);
  ASSERT_EQ(table.files.entries.size(), 7u);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_EQ(pairs[i].first, table.files.entries[i].key);
    EXPECT_EQ(pairs[i].second.data(), table.files.entries[i].data.data());  // borrowed, not copied
    EXPECT_EQ(pairs[i].second.size(), table.files.entries[i].data.size());
  }
}

// The fixture carries no hashes at all. The test then builds an HTML hash table for two keys. A
// page gets the global hashes first and then its own, while a page with an empty list or no entry
// gets only the global ones.
TEST(AssetTableProvider, CspHashesAreGlobalThenThePagesOwn) {
  EXPECT_TRUE(shell::AssetTableProvider(assets_test::fixture_asset_table()).csp_hashes("/index.html").empty());

  static constexpr std::string_view global[] = {"'sha256-global'"};
  static constexpr std::string_view page[] = {"'sha256-page-1'", "'sha256-page-2'"};
  const std::vector<std::string> keys = {"/page.html", "/other.html"};
  auto layout = shell::gen::build_perfect_hash(keys);
  ASSERT_TRUE(layout);
  std::vector<shell::CspHashesEntry> entries;
  // layout->order gives the key index for each slot, so entries are pushed in the slot order the
  // displacements expect; index 0, /page.html, gets the page list.
  for (std::size_t index : layout->order) {
    entries.push_back({keys[index], index == 0 ? std::span<const std::string_view>(page) : std::span<const std::string_view>()});
  }
  // A copy of the fixture table; global and page are static, so the spans put into it stay valid.
  shell::AssetTable table = assets_test::fixture_asset_table();
  table.global_csp_hashes = global;
  table.html_csp_hashes = {layout->displacements, entries, layout->hash_key};
  const shell::AssetTableProvider provider(table);

  EXPECT_EQ(provider.csp_hashes("/page.html"),
            (std::vector<std::string>{"'sha256-global'", "'sha256-page-1'", "'sha256-page-2'"}));
  EXPECT_EQ(provider.csp_hashes("/other.html"), (std::vector<std::string>{"'sha256-global'"}));
  EXPECT_EQ(provider.csp_hashes("/unknown.html"), (std::vector<std::string>{"'sha256-global'"}));
}

}  // namespace
