// The asset provider over a build-time AssetTable. Thread rules as AssetProvider: the table is
// constant and every call keeps its decoder and buffers to itself, so no lock is needed.
#pragma once

#include "shell/assets/asset_provider.hpp"
#include "shell/assets/asset_table.hpp"

namespace shell {

class AssetTableProvider final : public AssetProvider {
 public:
  explicit AssetTableProvider(AssetTable table) : table_(table) {}

  void setup(const App& app) override;
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override;
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> iter() const override;
  std::vector<std::string> csp_hashes(std::string_view html_key) const override;

  const AssetTable& table() const { return table_; }

 private:
  AssetTable table_;
};

// Decodes one complete Brotli stream; none on invalid data, on a stream that ends early and
// on bytes left over after the stream's end.
std::optional<std::vector<std::uint8_t>> decompress_brotli_stream(std::span<const std::uint8_t> stream);

}  // namespace shell
