// What the shell asks of the embedded front-end files. The shell calls `setup` once, on the
// main thread, right before the set-up hook; the other operations only read constant data
// and may be called from any thread at any time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

class App;

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;

  virtual void setup(const App& app) = 0;
  // The decompressed file stored under the key, in a buffer the caller owns; none when absent
  // or when the stored bytes do not decode completely.
  virtual std::optional<std::vector<std::uint8_t>> get(std::string_view key) const = 0;
  // (key, stored compressed bytes) in entry order, both borrowed from static data.
  virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> iter() const = 0;
  // The hashes for every HTML file, then those of this file.
  virtual std::vector<std::string> csp_hashes(std::string_view html_key) const = 0;
};

}  // namespace shell
