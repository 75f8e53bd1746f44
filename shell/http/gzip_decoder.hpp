// Undoes a gzip content coding (RFC 1952) as the coded bytes arrive, so that a
// limit on the decoded size holds however well the data compresses. A body of
// several gzip members in a row decodes to their concatenation. One decoder per
// body; any thread, one at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace shell::http {

class GzipDecoder {
 public:
  enum class Outcome {
    ok,
    too_large,  // the decoded bytes would go past the limit; `out` holds at most the limit
    broken,     // the bytes are not gzip, or their check sums fail
  };

  GzipDecoder();
  GzipDecoder(GzipDecoder&&) noexcept;
  GzipDecoder& operator=(GzipDecoder&&) noexcept;
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;
  ~GzipDecoder();

  // Decodes the next coded bytes, appending to `out`, which never grows past `limit`.
  Outcome feed(std::string_view coded, std::string& out, std::optional<std::size_t> limit);

  // True when the bytes fed so far end where a member ends (or none came at all):
  // anything else is a body cut short.
  bool complete() const;

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

}  // namespace shell::http
