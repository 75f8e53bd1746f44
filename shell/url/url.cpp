/*
 * Implements the basic URL parser as a state machine over decoded code points, together with the
 * Url getters and serialisers. parse and parse_with_state_override each build a Parser on a
 * prepared input. run reads one code point per step and dispatches on state_. Each handler writes
 * into the shared Url record through friend access, picks the next state, and may step pointer_
 * back so the next state sees the same character. buffer_ gathers the text of the component being
 * read across steps and is flushed when that component ends; under a state override, done_ is set
 * once the one governed component has been written.
 */
#include "shell/url/url.hpp"

#include <cstddef>

#include "shell/url/percent_encoding.hpp"
#include "shell/url/utf8.hpp"

namespace shell::url {

namespace {

// The value at() returns for any index outside the input, including -1 and size(); no Unicode code
// point has this value.
constexpr char32_t kEof = 0xFFFFFFFF;

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_alphanumeric(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
char32_t to_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// Only `a` is lower-cased, so `b` must already be lower case; every caller passes a literal such
// as "%2e".
bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(b[i])) return false;
  }
  return true;
}

// A "." segment written plainly or percent-encoded in either case, for example "%2E";
// is_double_dot covers every mix of the two for "..".
bool is_single_dot(std::string_view s) { return s == "." || equals_ignore_case(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignore_case(s, ".%2e") || equals_ignore_case(s, "%2e.") ||
         equals_ignore_case(s, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// "C:/x" and "c|" qualify, but "C:x" does not, because a third character must end the segment.
bool starts_with_windows_drive_letter(std::u32string_view s) {
  if (s.size() < 2) return false;
  if (!is_ascii_alpha(s[0]) || (s[1] != ':' && s[1] != '|')) return false;
  if (s.size() == 2) return true;
  const char32_t c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// "file" and all non-special schemes have no default port.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// The basic URL parser, one instance per run.
class Parser {
 public:
  // special_ is taken from the record's existing scheme, which matters under a state override
  // where the record already holds one.
  Parser(std::u32string input, const Url* base, Url& url, std::optional<ParseState> state_override)
      : input_(std::move(input)),
        base_(base),
        url_(url),
        override_(state_override),
        state_(state_override.value_or(ParseState::scheme_start)),
        special_(is_special_scheme(url.scheme_)) {}

  bool run();

 private:
  char32_t at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < input_.size() ? input_[static_cast<std::size_t>(i)] : kEof;
  }
  // The text after the current character; it is empty when the pointer is at or past the end.
  std::u32string_view remaining() const {
    const auto start = static_cast<std::size_t>(pointer_ + 1);
    return start <= input_.size() ? std::u32string_view(input_).substr(start) : std::u32string_view();
  }
  std::u32string_view from_pointer() const {
    const auto start = static_cast<std::size_t>(pointer_);
    return start <= input_.size() ? std::u32string_view(input_).substr(start) : std::u32string_view();
  }
  bool special() const { return special_; }
  void set_scheme(std::string scheme) {
    url_.scheme_ = std::move(scheme);
    special_ = is_special_scheme(url_.scheme_);
  }
  // A file URL whose only segment is a drive letter such as "C:" keeps it, so ".." cannot climb
  // above the drive.
  void shorten_path() {
    auto& path = url_.path_;
    if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
    if (!path.empty()) path.pop_back();
  }
  void set_host(Host host) {
    url_.host_kind_ = host.kind;
    url_.host_ = std::move(host.serialized);
  }
  void set_empty_host() {
    url_.host_kind_ = HostKind::empty;
    url_.host_ = std::string();
  }
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.host_kind_ = base_->host_kind_;
    url_.port_ = base_->port_;
  }

  // Each returns false on failure; `done_` is set where the standard
  // returns without failure.
  bool scheme_start(char32_t c);
  bool scheme(char32_t c);
  bool no_scheme(char32_t c);
  bool relative(char32_t c);
  bool relative_slash(char32_t c);
  bool authority(char32_t c);
  bool host(char32_t c);
  bool port(char32_t c);
  bool file(char32_t c);
  bool file_slash(char32_t c);
  bool file_host(char32_t c);
  bool path_start(char32_t c);
  bool path(char32_t c);
  bool opaque_path(char32_t c);
  bool query(char32_t c);
  bool fragment(char32_t c);

  std::u32string input_;
  const Url* base_;
  Url& url_;
  std::optional<ParseState> override_;
  ParseState state_;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::ptrdiff_t pointer_ = 0;
  bool done_ = false;
  bool special_ = false;  // kept in step with url_.scheme_
};

// Each pass reads the character at pointer_ and then increments it. A handler that wants the next
// state to read the same character decrements pointer_ first. The pass with pointer_ == size reads
// kEof, so every state sees the end before the loop stops. For example, "a:b" is read at pointers
// 0, 1, 2 and 3.
bool Parser::run() {
  const auto size = static_cast<std::ptrdiff_t>(input_.size());
  for (;;) {
    const char32_t c = at(pointer_);
    bool ok = true;
    switch (state_) {
      case ParseState::scheme_start: ok = scheme_start(c); break;
      case ParseState::scheme: ok = scheme(c); break;
      case ParseState::no_scheme: ok = no_scheme(c); break;
      case ParseState::special_relative_or_authority:
        // On "//" after a special scheme that matches the base, both slashes are consumed (the
        // second by the extra increment) and an authority follows. Otherwise the pointer steps
        // back so relative re-reads this character.
        if (c == '/' && !remaining().empty() && remaining()[0] == '/') {
          state_ = ParseState::special_authority_ignore_slashes;
          ++pointer_;
        } else {
          state_ = ParseState::relative;
          --pointer_;
        }
        break;
      case ParseState::path_or_authority:
        if (c == '/') {
          state_ = ParseState::authority;
        } else {
          state_ = ParseState::path;
          --pointer_;
        }
        break;
      case ParseState::relative: ok = relative(c); break;
      case ParseState::relative_slash: ok = relative_slash(c); break;
      // The second slash is consumed here. If the slashes are missing, stepping back lets the
      // ignore-slashes state see the character.
      case ParseState::special_authority_slashes:
        if (c == '/' && !remaining().empty() && remaining()[0] == '/') {
          ++pointer_;
        } else {
          --pointer_;
        }
        state_ = ParseState::special_authority_ignore_slashes;
        break;
      case ParseState::special_authority_ignore_slashes:
        // Any run of "/" and "\" is skipped, and the first other character is handed to authority
        // unread.
        if (c != '/' && c != '\\') {
          state_ = ParseState::authority;
          --pointer_;
        }
        break;
      case ParseState::authority: ok = authority(c); break;
      case ParseState::host:
      case ParseState::hostname: ok = host(c); break;
      case ParseState::port: ok = port(c); break;
      case ParseState::file: ok = file(c); break;
      case ParseState::file_slash: ok = file_slash(c); break;
      case ParseState::file_host: ok = file_host(c); break;
      case ParseState::path_start: ok = path_start(c); break;
      case ParseState::path: ok = path(c); break;
      case ParseState::opaque_path: ok = opaque_path(c); break;
      case ParseState::query: ok = query(c); break;
      case ParseState::fragment: ok = fragment(c); break;
    }
    if (!ok) return false;
    if (done_) return true;
    if (pointer_ >= size) return true;
    ++pointer_;
  }
}

bool Parser::scheme_start(char32_t c) {
  if (is_ascii_alpha(c)) {
    buffer_.push_back(static_cast<char>(to_lower(c)));
    state_ = ParseState::scheme;
    return true;
  }
  // Without an override, input that does not start with a letter has no scheme and is re-read as
  // relative; under an override it fails.
  if (!override_) {
    state_ = ParseState::no_scheme;
    --pointer_;
    return true;
  }
  return false;
}

bool Parser::scheme(char32_t c) {
  if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
    buffer_.push_back(static_cast<char>(to_lower(c)));
    return true;
  }
  if (c == ':') {
    // Under an override, the run ends without failure and leaves the scheme unchanged in three
    // cases: the change would switch between special and non-special, or it would make "file" the
    // scheme of a URL that has credentials or a port, or the URL is already a file URL with an
    // empty host.
    if (override_) {
      const bool url_special = special();
      const bool buffer_special = is_special_scheme(buffer_);
      if (url_special != buffer_special) {
        done_ = true;
        return true;
      }
      if ((url_.includes_credentials() || url_.port_) && buffer_ == "file") {
        done_ = true;
        return true;
      }
      if (url_.scheme_ == "file" && url_.host_ && url_.host_->empty()) {
        done_ = true;
        return true;
      }
    }
    set_scheme(buffer_);
    if (override_) {
      // The new scheme may turn the existing port into its default, for example 443 after a change
      // to "https", and the port is then dropped.
      if (url_.port_ && url_.port_ == default_port(url_.scheme_)) url_.port_.reset();
      done_ = true;
      return true;
    }
    buffer_.clear();
    if (url_.scheme_ == "file") {
      state_ = ParseState::file;
    } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
      state_ = ParseState::special_relative_or_authority;
    } else if (special()) {
      state_ = ParseState::special_authority_slashes;
    } else if (!remaining().empty() && remaining()[0] == '/') {
      state_ = ParseState::path_or_authority;
      ++pointer_;
    } else {
      // Anything else, such as "mailto:x", gets an opaque path that keeps its text largely as
      // written.
      url_.opaque_path_ = true;
      url_.opaque_path_value_.clear();
      url_.path_.clear();
      state_ = ParseState::opaque_path;
    }
    return true;
  }
  if (!override_) {
    buffer_.clear();
    state_ = ParseState::no_scheme;
    // The input was not a scheme after all. Setting -1 means the loop's increment brings no_scheme
    // back to the first character.
    pointer_ = -1;
    return true;
  }
  return false;
}

bool Parser::no_scheme(char32_t c) {
  // Relative input needs a base. Against an opaque-path base only a bare fragment such as "#x" is
  // allowed, and it keeps the base's path and query.
  if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return false;
  if (base_->opaque_path_ && c == '#') {
    set_scheme(base_->scheme_);
    url_.opaque_path_ = true;
    url_.opaque_path_value_ = base_->opaque_path_value_;
    url_.path_.clear();
    url_.query_ = base_->query_;
    url_.fragment_ = std::string();
    state_ = ParseState::fragment;
  } else if (base_->scheme_ != "file") {
    state_ = ParseState::relative;
    --pointer_;
  } else {
    state_ = ParseState::file;
    --pointer_;
  }
  return true;
}

// The first character decides what is inherited from the base. "/" (or "\" for special schemes)
// leads to an authority or an absolute path. "?" keeps the base path with a new query, and "#"
// keeps the query as well. Any other character drops the query and the base's last segment: "c"
// against "/a/b" gives "/a/c". At kEof the base is copied whole, without its fragment.
bool Parser::relative(char32_t c) {
  set_scheme(base_->scheme_);
  if (c == '/') {
    state_ = ParseState::relative_slash;
  } else if (special() && c == '\\') {
    state_ = ParseState::relative_slash;
  } else {
    copy_authority_from_base();
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (c == '?') {
      url_.query_ = std::string();
      state_ = ParseState::query;
    } else if (c == '#') {
      url_.fragment_ = std::string();
      state_ = ParseState::fragment;
    } else if (c != kEof) {
      url_.query_.reset();
      shorten_path();
      state_ = ParseState::path;
      --pointer_;
    }
  }
  return true;
}

bool Parser::relative_slash(char32_t c) {
  if (special() && (c == '/' || c == '\\')) {
    state_ = ParseState::special_authority_ignore_slashes;
  } else if (c == '/') {
    state_ = ParseState::authority;
  } else {
    // After a single slash, the base's authority is kept and an absolute path is read.
    copy_authority_from_base();
    state_ = ParseState::path;
    --pointer_;
  }
  return true;
}

bool Parser::authority(char32_t c) {
  if (c == '@') {
    // Only the last "@" ends the userinfo; each earlier "@" is put back in as "%40", so "a@b@host"
    // gives the username "a%40b".
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    // Credentials are split at the first ':' and encoded as they go.
    std::size_t start = 0;
    // The buffer is split at its first ":" only. "user:pa:ss" gives the username "user" and the
    // password "pa%3Ass", because userinfo encodes the later colon. Text after a later "@"
    // continues whichever field was last being filled.
    for (std::size_t i = 0; i <= buffer_.size(); ++i) {
      if (i == buffer_.size() || (buffer_[i] == ':' && !password_token_seen_)) {
        const std::string_view piece(buffer_.data() + start, i - start);
        percent_encode_append(password_token_seen_ ? url_.password_ : url_.username_, piece, EncodeSet::userinfo);
        if (i < buffer_.size()) password_token_seen_ = true;
        start = i + 1;
      }
    }
    buffer_.clear();
    return true;
  }
  // End of the authority. "user@" followed by no host fails. Otherwise the buffered text is host
  // and port, and the pointer moves back over it and the current character so that host reads it
  // from its start after the loop's increment.
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    if (at_sign_seen_ && buffer_.empty()) return false;
    pointer_ -= static_cast<std::ptrdiff_t>(utf8::length(buffer_) + 1);
    buffer_.clear();
    state_ = ParseState::host;
    return true;
  }
  utf8::append(buffer_, c);
  return true;
}

bool Parser::host(char32_t c) {
  // A host override on a file URL is passed to file_host, which applies the file-host rules.
  if (override_ && url_.scheme_ == "file") {
    --pointer_;
    state_ = ParseState::file_host;
    return true;
  }
  // A ":" inside "[...]" belongs to an IPv6 address, not to a port.
  if (c == ':' && !inside_brackets_) {
    if (buffer_.empty()) return false;
    // A hostname override may not set a port, so a ":" makes it fail.
    if (override_ == ParseState::hostname) return false;
    auto parsed = parse_host(buffer_, !special());
    if (!parsed) return false;
    set_host(std::move(*parsed));
    buffer_.clear();
    state_ = ParseState::port;
    return true;
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    --pointer_;
    if (special() && buffer_.empty()) return false;
    // Under an override, emptying the host of a URL that has credentials or a port fails.
    if (override_ && buffer_.empty() && (url_.includes_credentials() || url_.port_)) return false;
    auto parsed = parse_host(buffer_, !special());
    if (!parsed) return false;
    set_host(std::move(*parsed));
    buffer_.clear();
    state_ = ParseState::path_start;
    if (override_) done_ = true;
    return true;
  }
  if (c == '[') inside_brackets_ = true;
  if (c == ']') inside_brackets_ = false;
  utf8::append(buffer_, c);
  return true;
}

bool Parser::port(char32_t c) {
  if (is_ascii_digit(c)) {
    buffer_.push_back(static_cast<char>(c));
    return true;
  }
  // Under an override, any non-digit ends the port, so "80x" sets 80. Without one, only a
  // delimiter may follow the digits, and "80x" fails.
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\') || override_) {
    if (!buffer_.empty()) {
      std::uint32_t value = 0;
      for (char d : buffer_) {
        value = value * 10 + static_cast<std::uint32_t>(d - '0');
        // The check after every digit keeps the value at or below 655359, so it cannot overflow;
        // "65536" fails.
        if (value > 65535) return false;
      }
      const auto port_value = static_cast<std::uint16_t>(value);
      if (default_port(url_.scheme_) == port_value) {
        url_.port_.reset();
      } else {
        url_.port_ = port_value;
      }
      buffer_.clear();
      if (override_) {
        done_ = true;
        return true;
      }
    }
    // Under an override, input that starts with no digit fails.
    if (override_) return false;
    state_ = ParseState::path_start;
    --pointer_;
    return true;
  }
  return false;
}

// Every file URL starts here with an empty host. When the input does not begin with a slash, a
// file base supplies the host, path and query.
bool Parser::file(char32_t c) {
  set_scheme("file");
  set_empty_host();
  if (c == '/' || c == '\\') {
    state_ = ParseState::file_slash;
  } else if (base_ != nullptr && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    url_.host_kind_ = base_->host_kind_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (c == '?') {
      url_.query_ = std::string();
      state_ = ParseState::query;
    } else if (c == '#') {
      url_.fragment_ = std::string();
      state_ = ParseState::fragment;
    } else if (c != kEof) {
      url_.query_.reset();
      // A relative reference that starts with a drive letter, such as "D:/x", replaces the base
      // path instead of resolving against it.
      if (!starts_with_windows_drive_letter(from_pointer())) {
        shorten_path();
      } else {
        url_.path_.clear();
      }
      state_ = ParseState::path;
      --pointer_;
    }
  } else {
    state_ = ParseState::path;
    --pointer_;
  }
  return true;
}

bool Parser::file_slash(char32_t c) {
  if (c == '/' || c == '\\') {
    state_ = ParseState::file_host;
    return true;
  }
  if (base_ != nullptr && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    url_.host_kind_ = base_->host_kind_;
    if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path_.empty() &&
        is_normalized_windows_drive_letter(base_->path_[0])) {
      url_.path_.push_back(base_->path_[0]);
    }
  }
  state_ = ParseState::path;
  --pointer_;
  return true;
}

bool Parser::file_host(char32_t c) {
  if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
    --pointer_;
    if (!override_ && is_windows_drive_letter(buffer_)) {
      // The buffer stays and becomes the first path segment.
      state_ = ParseState::path;
    } else if (buffer_.empty()) {
      set_empty_host();
      if (override_) {
        done_ = true;
        return true;
      }
      state_ = ParseState::path_start;
    } else {
      auto parsed = parse_host(buffer_, !special());
      if (!parsed) return false;
      // For file URLs, "localhost" is the same as no host.
      if (parsed->serialized == "localhost") parsed = Host{HostKind::empty, std::string()};
      set_host(std::move(*parsed));
      if (override_) {
        done_ = true;
        return true;
      }
      buffer_.clear();
      state_ = ParseState::path_start;
    }
    return true;
  }
  utf8::append(buffer_, c);
  return true;
}

// For special schemes a leading "/" or "\" is consumed and any other character is re-read, so the
// path always starts a segment. For non-special URLs, "?" and "#" may start the query or fragment
// directly.
bool Parser::path_start(char32_t c) {
  if (special()) {
    state_ = ParseState::path;
    if (c != '/' && c != '\\') --pointer_;
  } else if (!override_ && c == '?') {
    url_.query_ = std::string();
    state_ = ParseState::query;
  } else if (!override_ && c == '#') {
    url_.fragment_ = std::string();
    state_ = ParseState::fragment;
  } else if (c != kEof) {
    state_ = ParseState::path;
    if (c != '/') --pointer_;
  } else if (override_ && !url_.host_) {
    // Under an override at the end of a URL with no host, an empty segment makes pathname "/".
    url_.path_.emplace_back();
  }
  return true;
}

bool Parser::path(char32_t c) {
  // For special URLs, "\" separates segments as "/" does.
  const bool slash = c == '/' || (special() && c == '\\');
  if (c == kEof || slash || (!override_ && (c == '?' || c == '#'))) {
    // ".." removes the previous segment. When it ends the path, an empty segment remains, so
    // "/a/b/.." serialises as "/a/".
    if (is_double_dot(buffer_)) {
      shorten_path();
      if (!slash) url_.path_.emplace_back();
    } else if (is_single_dot(buffer_) && !slash) {
      url_.path_.emplace_back();
    } else if (!is_single_dot(buffer_)) {
      // The first segment of a file path written as "C|" is normalised to "C:".
      if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
      url_.path_.push_back(buffer_);
    }
    buffer_.clear();
    if (c == '?') {
      url_.query_ = std::string();
      state_ = ParseState::query;
    }
    if (c == '#') {
      url_.fragment_ = std::string();
      state_ = ParseState::fragment;
    }
    return true;
  }
  // Each code point is encoded into the segment buffer as it arrives. Dot segments are then
  // recognised on the encoded text, which is why "%2e" counts as ".".
  std::string encoded;
  utf8::append(encoded, c);
  percent_encode_append(buffer_, encoded, EncodeSet::path);
  return true;
}

bool Parser::opaque_path(char32_t c) {
  if (c == '?') {
    url_.query_ = std::string();
    state_ = ParseState::query;
  } else if (c == '#') {
    url_.fragment_ = std::string();
    state_ = ParseState::fragment;
  } else if (c == ' ') {
    // A space before a query or fragment would be lost to trimming.
    const auto rest = remaining();
    if (!rest.empty() && (rest[0] == '?' || rest[0] == '#')) {
      url_.opaque_path_value_ += "%20";
    } else {
      url_.opaque_path_value_.push_back(' ');
    }
  } else if (c != kEof) {
    std::string encoded;
    utf8::append(encoded, c);
    // Opaque paths encode only C0 controls, DEL and non-ASCII bytes.
    percent_encode_append(url_.opaque_path_value_, encoded, EncodeSet::c0_control);
  }
  return true;
}

bool Parser::query(char32_t c) {
  // The query is buffered as UTF-8 and encoded in one pass when it ends, and special schemes also
  // encode "'". Under an override, "#" is ordinary query text.
  if ((!override_ && c == '#') || c == kEof) {
    if (!url_.query_) url_.query_ = std::string();
    percent_encode_append(*url_.query_, buffer_, special() ? EncodeSet::special_query : EncodeSet::query);
    buffer_.clear();
    if (c == '#') {
      url_.fragment_ = std::string();
      state_ = ParseState::fragment;
    }
  } else if (c != kEof) {
    utf8::append(buffer_, c);
  }
  return true;
}

bool Parser::fragment(char32_t c) {
  if (c != kEof) {
    if (!url_.fragment_) url_.fragment_ = std::string();
    std::string encoded;
    utf8::append(encoded, c);
    // The fragment, unlike the query, is encoded code point by code point as it arrives.
    percent_encode_append(*url_.fragment_, encoded, EncodeSet::fragment);
  }
  return true;
}

namespace {

// Trimming happens only for full parses, so overrides keep leading and trailing spaces. Tabs and
// newlines are removed anywhere, so "ht\ntp:" reads as "http:".
std::u32string prepare_input(std::string_view input, bool trim) {
  // C0 controls and space are single bytes in UTF-8, so trimming bytes is
  // trimming code points.
  if (trim) {
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  }
  std::u32string out = utf8::decode(input);
  std::erase_if(out, [](char32_t c) { return c == '\t' || c == '\n' || c == '\r'; });
  return out;
}

}  // namespace

Result<Url> parse(std::string_view input, const Url* base) {
  Url url;
  Parser parser(prepare_input(input, true), base, url, std::nullopt);
  // Every failing state yields the same generic error.
  if (!parser.run()) return fail("invalid URL");
  return url;
}

bool parse_with_state_override(std::string_view input, Url& url, ParseState state_override) {
  // The input is not trimmed and no base is used. On failure the record keeps whatever the states
  // had already written.
  Parser parser(prepare_input(input, false), nullptr, url, state_override);
  return parser.run();
}

bool Url::is_special() const { return is_special_scheme(scheme_); }

std::string Url::host() const {
  if (!host_) return std::string();
  // The port is appended only when present, as in "h:8080".
  if (!port_) return *host_;
  return *host_ + ":" + std::to_string(*port_);
}

std::string Url::pathname() const {
  if (opaque_path_) return opaque_path_value_;
  std::string out;
  // Each segment gets a leading "/", so an empty path gives "" and a single empty segment gives
  // "/".
  for (const auto& segment : path_) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string Url::href_without_fragment() const {
  std::string out = scheme_;
  out.push_back(':');
  if (host_) {
    out += "//";
    // Credentials are written only when there is a host, and the ":" only when a password exists.
    if (includes_credentials()) {
      out += username_;
      if (!password_.empty()) {
        out.push_back(':');
        out += password_;
      }
      out.push_back('@');
    }
    out += *host_;
    if (port_) {
      out.push_back(':');
      out += std::to_string(*port_);
    }
  } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
    // Keeps "//" at the start of the path from reading as an authority.
    out += "/.";
  }
  out += pathname();
  if (query_) {
    out.push_back('?');
    out += *query_;
  }
  return out;
}

std::string Url::href() const {
  std::string out = href_without_fragment();
  if (fragment_) {
    out.push_back('#');
    out += *fragment_;
  }
  return out;
}

// A blob URL takes the origin of the URL in its path when that URL is http or https. Any scheme
// other than the five network schemes, "file" included, has the origin "null".
std::string Url::origin() const {
  if (scheme_ == "blob") {
    auto inner = parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" || scheme_ == "ftp") {
    std::string out = scheme_ + "://" + (host_ ? *host_ : std::string());
    if (port_) out += ":" + std::to_string(*port_);
    return out;
  }
  return "null";
}

void Url::set_username(std::string_view value) { username_ = percent_encode(value, EncodeSet::userinfo); }
void Url::set_password(std::string_view value) { password_ = percent_encode(value, EncodeSet::userinfo); }

// The result is a list path with no segments, so pathname() returns "".
void Url::clear_path() {
  opaque_path_ = false;
  opaque_path_value_.clear();
  path_.clear();
}

void Url::set_opaque_path(std::string value) {
  opaque_path_ = true;
  opaque_path_value_ = std::move(value);
  path_.clear();
}

}  // namespace shell::url
