/*
 * Parses and serialises application/x-www-form-urlencoded text. Parsing splits on '&', splits each
 * sequence at its first '=', and decodes both halves; serialising percent-encodes each name and
 * value and joins them back together.
 */
#include "shell/url/form_urlencoded.hpp"

#include "shell/url/percent_encoding.hpp"
#include "shell/url/utf8.hpp"

namespace shell::url {

namespace {

// '+' becomes a space before percent-decoding, so an encoded plus survives: "a+b%2B" decodes to "a
// b+".
std::string decode_component(std::string_view text) {
  std::string plus_replaced(text);
  for (char& c : plus_replaced) {
    if (c == '+') c = ' ';
  }
  return utf8::sanitize(percent_decode(plus_replaced));
}

}  // namespace

FormPairs parse_form_urlencoded(std::string_view input) {
  FormPairs pairs;
  std::size_t start = 0;
  // The test uses <= so the text after the last '&' (or the whole input when there is none) is
  // still read. Empty input gives one empty sequence, which is skipped, so the result is empty.
  while (start <= input.size()) {
    std::size_t amp = input.find('&', start);
    if (amp == std::string_view::npos) amp = input.size();
    const std::string_view sequence = input.substr(start, amp - start);
    // Empty sequences such as the middle of "a&&b" add no pair.
    if (!sequence.empty()) {
      const std::size_t eq = sequence.find('=');
      const std::string_view name = sequence.substr(0, eq);
      // Without '=' the value is empty ("flag" gives "flag" and ""); later '=' signs stay in the
      // value ("a=b=c" gives "a" and "b=c").
      const std::string_view value = eq == std::string_view::npos ? std::string_view() : sequence.substr(eq + 1);
      pairs.emplace_back(decode_component(name), decode_component(value));
    }
    start = amp + 1;
  }
  return pairs;
}

std::string serialize_form_urlencoded(const FormPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out.push_back('&');
    percent_encode_append(out, name, EncodeSet::form_urlencoded, true);
    // The '=' is written even for an empty value, so a pair parsed from "flag" serialises as
    // "flag=".
    out.push_back('=');
    percent_encode_append(out, value, EncodeSet::form_urlencoded, true);
  }
  return out;
}

}  // namespace shell::url
