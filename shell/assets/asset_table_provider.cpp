/*
 * Serves files from the build-time asset table. Lookups go through its perfect-hash maps, and a
 * found file is decoded from its Brotli stream into a new buffer by feeding the stored bytes
 * through fixed 4096-byte windows. The decoder and both windows belong to the single call, and the
 * table is only read.
 */
#include "shell/assets/asset_table_provider.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace shell {

namespace {

constexpr std::size_t kBufferSize = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> decompress_brotli_stream(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> result;
  // Reserves the compressed size as a first guess; the vector grows as further output arrives.
  result.reserve(stream.size());
  std::array<std::uint8_t, kBufferSize> input{};
  std::array<std::uint8_t, kBufferSize> output{};
  std::size_t consumed = 0;  // stored bytes already copied into `input`
  // Starting with no input makes the first decoder call ask for input, which loads the first
  // window; an empty stream therefore gives none at once.
  std::size_t available_in = 0;
  const std::uint8_t* next_in = input.data();

  for (;;) {
    std::size_t available_out = output.size();
    std::uint8_t* next_out = output.data();
    const BrotliDecoderResult step =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Whatever this call produced is kept, including a full window before the decoder asks for
    // more room.
    result.insert(result.end(), output.data(), next_out);

    switch (step) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end are not part of one complete stream: the file is damaged.
        if (available_in != 0 || consumed != stream.size()) return std::nullopt;
        return result;
      // The output window was full; the next pass drains more without new input.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT: {
        if (consumed == stream.size()) return std::nullopt;  // cut short: never a partial file
        // For example, a 10000-byte stream is fed as 4096, 4096 and then 1808 bytes.
        const std::size_t count = std::min(kBufferSize, stream.size() - consumed);
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(consumed), count, input.begin());
        consumed += count;
        available_in = count;
        next_in = input.data();
        break;
      }
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

void AssetTableProvider::setup(const App&) {}

std::optional<std::vector<std::uint8_t>> AssetTableProvider::get(std::string_view key) const {
  // Both an unknown key and a damaged entry give none.
  const AssetEntry* entry = table_.files.find(key);
  if (entry == nullptr) return std::nullopt;
  return decompress_brotli_stream(entry->data);
}

// The spans point at static data; nothing is decoded here.
std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> AssetTableProvider::iter() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> pairs;
  pairs.reserve(table_.files.entries.size());
  for (const AssetEntry& entry : table_.files.entries) pairs.emplace_back(entry.key, entry.data);
  return pairs;
}

std::vector<std::string> AssetTableProvider::csp_hashes(std::string_view html_key) const {
  // The global hashes come first; a key without its own entry yields only those.
  std::vector<std::string> hashes(table_.global_csp_hashes.begin(), table_.global_csp_hashes.end());
  if (const CspHashesEntry* entry = table_.html_csp_hashes.find(html_key)) {
    hashes.insert(hashes.end(), entry->hashes.begin(), entry->hashes.end());
  }
  return hashes;
}

}  // namespace shell
