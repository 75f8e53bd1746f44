#include "src/lib/tray_poll.hpp"

#include "src/lib/tray_poll/poll_roots.hpp"

namespace qelm {

namespace {

constexpr std::string_view STATE_MARKER = "\"state\":\"";
constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

}  // namespace

shell::http::ClientOptions poll_client_options(shell::http::TrustRoots roots) {
  shell::http::ClientOptions options;
  options.overall_timeout = TRAY_POLL_TIMEOUT;
  options.body_limit = TRAY_POLL_BODY_LIMIT;
  options.trust = std::move(roots);
  return options;
}

shell::Result<shell::http::BlockingClient> make_poll_client() {
  return make_poll_client(shell::http::PemRoots{poll_ca_roots()});
}

shell::Result<shell::http::BlockingClient> make_poll_client(shell::http::TrustRoots roots) {
  return shell::http::BlockingClient::create(poll_client_options(std::move(roots)));
}

std::string tray_endpoint(std::string_view api_origin, std::string_view token) {
  std::string url(api_origin);
  url.append("/api/desktop/tray?token=").append(token);
  return url;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  // The WHATWG decoder: a lead byte opens a sequence whose allowed next-byte
  // range depends on it; the first byte out of range ends the ill-formed part,
  // which becomes one U+FFFD, and is itself read again as a possible lead.
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      text.push_back(char(lead));
      ++i;
      continue;
    }
    std::size_t needed = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      if (lead == 0xF0) low = 0x90;   // no overlong forms
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      text.append(REPLACEMENT_CHARACTER);
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    std::size_t seen = 0;
    while (seen < needed && end < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[end]);
      if (next < low || next > high) break;
      low = 0x80;
      high = 0xBF;
      ++end;
      ++seen;
    }
    if (seen == needed) text.append(bytes.substr(i, end - i));
    else text.append(REPLACEMENT_CHARACTER);
    i = end;
  }
  return text;
}

std::optional<std::string> extract_tray_state(std::string_view text) {
  const auto marker = text.find(STATE_MARKER);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(marker + STATE_MARKER.size());
  const std::string_view state = rest.substr(0, rest.find('"'));
  if (state.empty()) return std::nullopt;
  return std::string(state);
}

std::optional<std::string> poll_once(shell::http::BlockingClient& client, const std::string& url,
                                     std::string& last_state) {
  // Transport failures, a body past the limit and a broken read (a gzip body
  // that does not decode included) all come back as errors: each ends the
  // cycle. A body in any other content coding is searched as it came.
  const auto response = client.get(url);
  if (!response || response->status >= 400 || response->body.size() > TRAY_POLL_BODY_LIMIT) return std::nullopt;
  auto state = extract_tray_state(decode_utf8_lossy(response->body));
  if (!state || *state == last_state) return std::nullopt;
  last_state = *state;
  return state;
}

}  // namespace qelm
