// One cycle of the tray-state poll, and the pieces it is made of: the poll's
// client, the endpoint address, lossy UTF-8 decoding and the state marker
// search. The thread that repeats the cycle and posts new states lives with the
// set-up code.
//
// Threads: everything here runs on the poll thread (or any thread: nothing is
// shared); poll_once blocks for the length of one request.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shell/base/error.hpp"
#include "shell/http/blocking_client.hpp"

namespace qelm {

inline constexpr std::chrono::seconds TRAY_POLL_INTERVAL{3};  // pause after every cycle
inline constexpr std::chrono::seconds TRAY_POLL_TIMEOUT{10};  // overall limit of one request
inline constexpr std::size_t TRAY_POLL_BODY_LIMIT = 10'485'760;  // largest body searched

// The client's defaults (30 s to connect, 4 redirects, gzip undone, no proxy, no
// cookies) with the poll's overall limit and body limit, trusting `roots`.
shell::http::ClientOptions poll_client_options(shell::http::TrustRoots roots);
// The poll's client, trusting the built-in roots only (poll_ca_roots()).
shell::Result<shell::http::BlockingClient> make_poll_client();
shell::Result<shell::http::BlockingClient> make_poll_client(shell::http::TrustRoots roots);

// `api_origin` + "/api/desktop/tray?token=" + `token`; the token needs no escaping.
std::string tray_endpoint(std::string_view api_origin, std::string_view token);

// `bytes` as UTF-8, each ill-formed sequence (its maximal subpart) replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// The text after the first `"state":"` up to the next double quote (or the
// end), verbatim; none when there is no marker or the value is empty.
std::optional<std::string> extract_tray_state(std::string_view text);

// One request to `url` and its handling: the state to post when the answer
// (status below 400, body within the limit) holds a state that differs from
// `last_state`, which is then set to it. Every failure gives none and leaves
// `last_state` as it was.
std::optional<std::string> poll_once(shell::http::BlockingClient& client, const std::string& url,
                                     std::string& last_state);

}  // namespace qelm
