/*
 * Extracts one file from a gzip-compressed tar archive held entirely in memory. gunzip inflates
 * the input, including several concatenated gzip members, into one string capped at a size limit.
 * list_members then walks the 512-byte tar headers, checking each checksum and folding GNU
 * long-name and pax extended headers into the member that follows them. appimage_from_tar picks
 * the member to return, by its name or by its being the only regular file, and returns a copy of
 * its bytes.
 */
#include "shell/update/appimage_archive.hpp"

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace shell::update {
namespace {

// Tar headers, and the data after each of them, are laid out in whole 512-byte blocks.
constexpr std::size_t kBlock = 512;

// A member's name, its type flag byte, and where its data lies inside the tar string, as an offset
// and a length.
struct Member {
  std::string name;
  char type = 0;
  std::size_t offset = 0;
  std::size_t size = 0;
};

// A text field is NUL-padded when it is shorter than its slot and unterminated when it fills the
// slot, so its value ends at the first NUL or at the end of the slot.
std::string_view field(std::string_view header, std::size_t offset, std::size_t length) {
  std::string_view f = header.substr(offset, length);
  if (const auto nul = f.find('\0'); nul != std::string_view::npos) f = f.substr(0, nul);
  return f;
}

// Octal with optional blanks, or GNU base-256 (first byte's high bit set).
std::optional<std::uint64_t> number(std::string_view header, std::size_t offset, std::size_t length) {
  const std::string_view raw = header.substr(offset, length);
  // Base-256 form: a set 0x40 bit marks a negative number, which is refused. Otherwise the low six
  // bits of the first byte are the top of the value, so the bytes 0x80, zeros, 0x01, 0x00 give
  // 256.
  if (!raw.empty() && (static_cast<unsigned char>(raw[0]) & 0x80)) {
    if (static_cast<unsigned char>(raw[0]) & 0x40) return std::nullopt;  // negative
    std::uint64_t value = static_cast<unsigned char>(raw[0]) & 0x3f;
    for (std::size_t i = 1; i < raw.size(); ++i) {
      // Stops before a shift would push set bits out of the 64-bit value.
      if (value >> 56) return std::nullopt;
      value = (value << 8) | static_cast<unsigned char>(raw[i]);
    }
    return value;
  }
  std::uint64_t value = 0;
  std::size_t i = 0;
  while (i < raw.size() && raw[i] == ' ') ++i;
  bool any = false;
  // Octal form: " 0000644\0" gives 420 once the leading blank is skipped. A nonzero value >> 60
  // means that value * 8 would overflow.
  for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '7'; ++i) {
    if (value >> 60) return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(raw[i] - '0');
    any = true;
  }
  // Only blanks and NULs may follow the digits. Any other byte, or a field with no digit at all,
  // makes the number invalid.
  for (; i < raw.size(); ++i)
    if (raw[i] != ' ' && raw[i] != '\0') return std::nullopt;
  if (!any) return std::nullopt;
  return value;
}

// The stored checksum sits in bytes 148 to 155. It is compared with the plain byte sum of the
// whole header, in which those eight bytes count as blanks.
bool checksum_ok(std::string_view header) {
  const auto stored = number(header, 148, 8);
  if (!stored) return false;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i)
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
  return sum == *stored;
}

// pax records: "<length> <key>=<value>\n".
// Sets `path` and, with `has_size`, `size` from the records it finds.
void read_pax(std::string_view records, std::optional<std::string>& path, bool& has_size, std::uint64_t& size) {
  while (!records.empty()) {
    const auto space = records.find(' ');
    if (space == std::string_view::npos) return;
    std::size_t length = 0;
    for (char c : records.substr(0, space)) {
      // Stops once the running length is past the remaining text: such a record cannot fit anyway,
      // and stopping there keeps the decimal from overflowing.
      if (c < '0' || c > '9' || length > records.size()) return;
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    // The length counts the whole record, its digits, space and newline included. "14
    // path=a.bin\n" is 14 bytes, and its record is "path=a.bin". A malformed length abandons the
    // rest of the records.
    if (length <= space + 1 || length > records.size()) return;
    std::string_view record = records.substr(space + 1, length - space - 1);
    records.remove_prefix(length);
    if (record.ends_with('\n')) record.remove_suffix(1);
    const auto eq = record.find('=');
    // A record without '=' is skipped; its bytes have already been consumed.
    if (eq == std::string_view::npos) continue;
    const auto key = record.substr(0, eq);
    const auto value = record.substr(eq + 1);
    if (key == "path") {
      path = std::string(value);
    } else if (key == "size") {
      std::uint64_t n = 0;
      bool ok = !value.empty();
      for (char c : value) {
        // Keeping n at or below (max - 9) / 10 guarantees that n * 10 + 9 fits. A bad size value
        // leaves has_size and size untouched.
        if (c < '0' || c > '9' || n > (UINT64_MAX - 9) / 10) {
          ok = false;
          break;
        }
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (ok) {
        has_size = true;
        size = n;
      }
    }
  }
}

// long_name and the pax size persist across iterations until the next ordinary member consumes
// them.
Result<std::vector<Member>> list_members(std::string_view tar) {
  std::vector<Member> members;
  std::optional<std::string> long_name;
  bool has_pax_size = false;
  std::uint64_t pax_size = 0;
  std::size_t pos = 0;
  // Needs a whole header block, so trailing bytes shorter than 512 end the listing without an
  // error.
  while (pos + kBlock <= tar.size()) {
    const std::string_view header = tar.substr(pos, kBlock);
    if (header.find_first_not_of('\0') == std::string_view::npos) break;  // end-of-archive block
    if (!checksum_ok(header)) return fail("the update archive has a damaged tar header");
    const auto header_size = number(header, 124, 12);
    if (!header_size) return fail("the update archive has a damaged tar header");
    const char type = header[156];
    const std::size_t data = pos + kBlock;
    // A pax size replaces the header's size only for the member it describes, not for another 'x'
    // or 'L' header that comes in between.
    const std::uint64_t size = (has_pax_size && type != 'x' && type != 'L') ? pax_size : *header_size;
    // Compared with the bytes left after the header, so no sum is formed that could overflow.
    if (size > tar.size() - data) return fail("the update archive is truncated");
    const std::string_view content = tar.substr(data, static_cast<std::size_t>(size));

    if (type == 'x') {
      // A pax header can set the name as well as the size.
      read_pax(content, long_name, has_pax_size, pax_size);
    } else if (type == 'L') {
      // A GNU long-name member's data is the name itself, ended by a NUL.
      long_name = std::string(field(content, 0, content.size()));
    } else if (type == 'g' || type == 'K') {
      // global pax header, GNU long link name: nothing we need
    } else {
      Member member;
      if (long_name) {
        member.name = *long_name;
      } else {
        // The prefix field is used only under the ustar magic: prefix "dir" and name
        // "app.AppImage" give "dir/app.AppImage".
        const std::string_view magic = header.substr(257, 5);
        const std::string_view prefix = magic == "ustar" ? field(header, 345, 155) : std::string_view{};
        member.name = prefix.empty() ? std::string(field(header, 0, 100))
                                     : std::string(prefix) + "/" + std::string(field(header, 0, 100));
      }
      member.type = type;
      member.offset = data;
      member.size = static_cast<std::size_t>(size);
      members.push_back(std::move(member));
      // The long name and the pax size applied to this member only.
      long_name.reset();
      has_pax_size = false;
    }
    // Data is rounded up to whole blocks: 1000 bytes occupy 1024, and 0 bytes occupy none.
    const std::uint64_t padded = (size + kBlock - 1) / kBlock * kBlock;
    if (padded > tar.size() - data) break;  // last member's padding missing: nothing more follows
    pos = data + static_cast<std::size_t>(padded);
  }
  return members;
}

}  // namespace

bool looks_gzip(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

Result<std::string> gunzip(std::string_view compressed, std::size_t limit) {
  z_stream stream{};
  // Adding 16 to MAX_WBITS makes zlib expect a gzip wrapper rather than a zlib one.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return fail("cannot start zlib");
  // Calls inflateEnd on every return once inflateInit2 has succeeded.
  struct End {
    z_stream* s;
    ~End() { inflateEnd(s); }
  } end{&stream};

  // avail_in is a 32-bit uInt, so larger input cannot be handed to zlib in one go.
  if (compressed.size() > UINT32_MAX) return fail("the update archive is too large");
  std::string out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  char buffer[64 * 1024];
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    const int rc = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = sizeof buffer - stream.avail_out;
    // Checked before appending, so the output never exceeds limit; the inflate fails as soon as
    // one chunk would cross it.
    if (out.size() + produced > limit) return fail("the update archive unpacks to more than the allowed size");
    out.append(buffer, produced);
    if (rc == Z_STREAM_END) {
      // Another gzip member may follow; trailing zero padding is tolerated.
      std::string_view rest(reinterpret_cast<const char*>(stream.next_in), stream.avail_in);
      if (rest.find_first_not_of('\0') == std::string_view::npos) return out;
      if (!looks_gzip(rest)) return fail("the update archive has trailing garbage");
      // next_in is left where the first member ended, so the reset stream starts reading the next
      // gzip member from there.
      if (inflateReset(&stream) != Z_OK) return fail("the update archive is not valid gzip");
      continue;
    }
    // No progress with no input left means the stream stopped before its end marker. No progress
    // with input remaining only happens when the output buffer is full, and the loop goes on.
    if (rc == Z_BUF_ERROR && stream.avail_in == 0) return fail("the update archive is truncated");
    if (rc != Z_OK && rc != Z_BUF_ERROR) return fail("the update archive is not valid gzip");
  }
}

Result<std::string> appimage_from_tar(std::string_view tar) {
  auto members = list_members(tar);
  if (!members) return std::unexpected(members.error());
  const Member* only = nullptr;
  std::size_t regular = 0;
  for (const auto& m : *members) {
    // Only '0', NUL and '7' count as regular files; directories, links and other types are
    // skipped.
    if (m.type != '0' && m.type != '\0' && m.type != '7') continue;
    if (m.name.ends_with('/')) continue;  // old-style directory entry
    // The first name ending in ".AppImage" wins, whatever other regular files the archive holds.
    if (m.name.ends_with(".AppImage")) return std::string(tar.substr(m.offset, m.size));
    ++regular;
    // Points into members, which lives until this function returns.
    only = &m;
  }
  if (regular == 1) return std::string(tar.substr(only->offset, only->size));
  if (regular == 0) return fail("the update archive holds no file");
  return fail("the update archive holds no .AppImage file and more than one file");
}

Result<std::string> appimage_from_tar_gz(std::string_view compressed) {
  auto tar = gunzip(compressed);
  if (!tar) return std::unexpected(tar.error());
  return appimage_from_tar(*tar);
}

}  // namespace shell::update
