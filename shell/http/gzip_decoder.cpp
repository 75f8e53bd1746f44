#include "shell/http/gzip_decoder.hpp"

#include <zlib.h>

#include <array>

namespace shell::http {

struct GzipDecoder::Stream {
  z_stream z{};
  bool ready = false;
  bool fed = false;           // any coded byte seen
  bool member_ended = false;  // the last byte fed closed a member

  Stream() { ready = inflateInit2(&z, 16 + MAX_WBITS) == Z_OK; }  // 16 +: gzip wrapper only
  ~Stream() {
    if (ready) inflateEnd(&z);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
};

GzipDecoder::GzipDecoder() : stream_(std::make_unique<Stream>()) {}
GzipDecoder::GzipDecoder(GzipDecoder&&) noexcept = default;
GzipDecoder& GzipDecoder::operator=(GzipDecoder&&) noexcept = default;
GzipDecoder::~GzipDecoder() = default;

GzipDecoder::Outcome GzipDecoder::feed(std::string_view coded, std::string& out, std::optional<std::size_t> limit) {
  Stream& s = *stream_;
  if (!s.ready) return Outcome::broken;
  if (coded.empty()) return Outcome::ok;
  s.fed = true;
  s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(coded.data()));
  s.z.avail_in = uInt(coded.size());
  std::array<char, 16 * 1024> buffer;
  bool output_full = false;
  // Loop while input is left, or while the last round filled the buffer (more may be pending).
  while (s.z.avail_in > 0 || output_full) {
    if (s.member_ended) {
      // Another member follows the one that ended.
      if (inflateReset(&s.z) != Z_OK) return Outcome::broken;
      s.member_ended = false;
    }
    s.z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    s.z.avail_out = uInt(buffer.size());
    const int result = inflate(&s.z, Z_NO_FLUSH);
    const std::size_t produced = buffer.size() - s.z.avail_out;
    output_full = s.z.avail_out == 0;
    if (limit && out.size() + produced > *limit) {
      out.append(buffer.data(), *limit - out.size());
      return Outcome::too_large;
    }
    out.append(buffer.data(), produced);
    if (result == Z_STREAM_END) {
      s.member_ended = true;
      output_full = false;
      continue;
    }
    if (result == Z_BUF_ERROR && s.z.avail_in == 0) break;  // all consumed, nothing pending
    if (result != Z_OK) return Outcome::broken;
  }
  return Outcome::ok;
}

bool GzipDecoder::complete() const { return !stream_->fed || stream_->member_ended; }

}  // namespace shell::http
