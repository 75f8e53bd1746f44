// Percent-encoding and -decoding with the URL standard's encode sets.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace shell::url {

enum class EncodeSet {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
  form_urlencoded,
};

// True when the byte must be percent-encoded in `set`; every byte of a
// non-ASCII code point is in every set.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `utf8` to `out`, percent-encoding the bytes in `set`. With
// `space_as_plus`, a space becomes "+" (form encoding).
void percent_encode_append(std::string& out, std::string_view utf8, EncodeSet set, bool space_as_plus = false);
std::string percent_encode(std::string_view utf8, EncodeSet set);

// Replaces each "%XY" (two hex digits) with its byte; the result may be
// ill-formed UTF-8.
std::string percent_decode(std::string_view text);

}  // namespace shell::url
