// Compiles ECMAScript-style patterns with PCRE2 and runs them; the width define must precede
// pcre2.h to select the 8-bit API. Before compiling, classes that nest or use && or -- are
// rewritten into lookahead groups matching one code point, while plain classes are copied as they
// are. Compiled code sits behind a shared_ptr to Code, so copies of a PcreRegex share one
// pcre2_code, freed with the last copy. Match data is per thread and reused, grown to the largest
// capture count seen, so results must be copied out before the thread's next match.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "shell/url/pcre_regex.hpp"

#include <pcre2.h>

#include <algorithm>
#include <cstdint>

namespace shell::url {

struct PcreRegex::Code {
  pcre2_code* code = nullptr;
  std::uint32_t captures = 0;
  ~Code() { pcre2_code_free(code); }
};

namespace {

// Match data for the calling thread, grown to the largest pattern seen.
class ThreadMatchData {
 public:
  ~ThreadMatchData() { pcre2_match_data_free(data_); }
  pcre2_match_data* get(std::uint32_t pairs) {
    // Reallocates only when too small, with at least 16 pairs. If creation fails data_ is null, so
    // the caller sees nullptr and the next call retries.
    if (data_ == nullptr || capacity_ < pairs) {
      pcre2_match_data_free(data_);
      capacity_ = std::max<std::uint32_t>(pairs, 16);
      data_ = pcre2_match_data_create(capacity_, nullptr);
    }
    return data_;
  }

 private:
  pcre2_match_data* data_ = nullptr;
  std::uint32_t capacity_ = 0;
};

pcre2_match_data* match_data(std::uint32_t pairs) {
  // thread_local gives each thread its own buffer, freed when the thread ends.
  thread_local ThreadMatchData holder;
  return holder.get(pairs);
}

struct CompileContext {
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  ~CompileContext() { pcre2_compile_context_free(context); }
};

// ECMAScript's "v" flag allows nested classes with set operations
// ("[[a-z]--a]", "[\d&&[0-1]]"), which PCRE2 10.42 lacks; such classes are
// rewritten as lookaheads over one code point. Plain classes pass as they are.
std::size_t utf8_sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// One class member (a character, or an escape) at `i`, as PCRE2 class text.
Result<std::string> class_atom(std::string_view s, std::size_t& i) {
  if (s[i] == '\\') {
    if (i + 1 >= s.size()) return fail("unterminated escape");
    const char e = s[i + 1];
    std::size_t end = i + 2;
    // \q{...} string alternatives have no one-code-point translation, so they fail.
    if (e == 'q') return fail("string alternatives in classes are not supported");
    if ((e == 'p' || e == 'P' || e == 'u' || e == 'x') && end < s.size() && s[end] == '{') {
      const std::size_t close = s.find('}', end);
      if (close == std::string_view::npos) return fail("unterminated escape");
      end = close + 1;
    } else if (e == 'u') {
      end = std::min(s.size(), end + 4);
    } else if (e == 'x') {
      end = std::min(s.size(), end + 2);
    } else if (e == 'c') {
      end = std::min(s.size(), end + 1);
    }
    std::string out(s.substr(i, end - i));
    i = end;
    return out;
  }
  const std::size_t n = std::min(utf8_sequence_length(static_cast<unsigned char>(s[i])), s.size() - i);
  std::string out;
  // Single-byte punctuation is escaped so that a character like '-' or '^' stays literal wherever
  // the rebuilt class places it; multi-byte UTF-8 is copied raw.
  if (n == 1 && !is_ascii_alnum(s[i])) out.push_back('\\');
  out += s.substr(i, n);
  i += n;
  return out;
}

// Starts at '[' and leaves i just past the matching ']'. simple gathers atoms into one bracket
// class and nested the translated inner classes; finish joins them as an alternation, or "(?!)",
// which never matches, when both are empty.
Result<std::string> translate_class(std::string_view s, std::size_t& i) {
  const std::size_t start = i;
  ++i;  // '['
  const bool negate = i < s.size() && s[i] == '^';
  if (negate) ++i;
  std::vector<std::string> operands;
  char op = 0;
  std::string simple;
  std::vector<std::string> nested;
  bool plain = true;
  const auto finish = [&]() {
    std::vector<std::string> alternatives;
    if (!simple.empty()) alternatives.push_back("[" + simple + "]");
    for (auto& n : nested) alternatives.push_back(std::move(n));
    simple.clear();
    nested.clear();
    if (alternatives.empty()) return std::string("(?!)");
    if (alternatives.size() == 1) return alternatives[0];
    std::string joined = "(?:";
    for (std::size_t k = 0; k < alternatives.size(); ++k) {
      if (k) joined.push_back('|');
      joined += alternatives[k];
    }
    return joined + ")";
  };
  while (true) {
    if (i >= s.size()) return fail("unterminated character class");
    if (s[i] == ']') {
      ++i;
      break;
    }
    // Each operator closes the operand so far; mixing && and -- in one class fails.
    if (s.compare(i, 2, "&&") == 0 || s.compare(i, 2, "--") == 0) {
      if (op != 0 && op != s[i]) return fail("mixed class set operators");
      op = s[i];
      plain = false;
      operands.push_back(finish());
      i += 2;
      continue;
    }
    if (s[i] == '[') {
      auto inner = translate_class(s, i);
      if (!inner) return inner;
      nested.push_back(std::move(*inner));
      plain = false;
      continue;
    }
    auto atom = class_atom(s, i);
    if (!atom) return atom;
    simple += *atom;
    // An atom followed by a single '-' not closing the class forms a range, as in "a-z".
    if (i + 1 < s.size() && s[i] == '-' && s[i + 1] != '-' && s[i + 1] != ']') {
      ++i;
      auto to = class_atom(s, i);
      if (!to) return to;
      simple += "-" + *to;
    }
  }
  // Classes with no nesting or operator are returned exactly as written.
  if (plain) return std::string(s.substr(start, i - start));
  operands.push_back(finish());
  std::string matcher;
  if (op == 0) {
    matcher = operands[0];
  } else {
    matcher = "(?:";
    // Operands after the first become lookaheads at the same position and the first one consumes
    // the code point. "[[a-z]--a]" yields operands "[a-z]" and "[a]", and so "(?:(?![a])[a-z])".
    for (std::size_t k = 1; k < operands.size(); ++k) matcher += (op == '&' ? "(?=" : "(?!") + operands[k] + ")";
    matcher += operands[0] + ")";
  }
  // Negation asserts the matcher fails here, then takes any one character.
  if (negate) return "(?:(?!" + matcher + ")[\\s\\S])";
  return matcher;
}

Result<std::string> translate_set_notation(std::string_view pattern) {
  if (pattern.find("[") == std::string_view::npos) return std::string(pattern);
  std::string out;
  out.reserve(pattern.size());
  std::size_t i = 0;
  while (i < pattern.size()) {
    // Escapes are copied as pairs so "\[" never starts a class.
    if (pattern[i] == '\\' && i + 1 < pattern.size()) {
      out += pattern.substr(i, 2);
      i += 2;
    } else if (pattern[i] == '[') {
      auto cls = translate_class(pattern, i);
      if (!cls) return cls;
      out += *cls;
    } else {
      out.push_back(pattern[i++]);
    }
  }
  return out;
}

}  // namespace

Result<PcreRegex> PcreRegex::compile(std::string_view ecmascript_pattern, bool ignore_case) {
  auto translated = translate_set_notation(ecmascript_pattern);
  if (!translated) return fail("invalid regular expression: " + translated.error().message);
  const std::string& pattern = *translated;
  CompileContext cc;
  if (cc.context == nullptr) return fail("out of memory");
  // ECMAScript's "\u" escapes; its "." excludes line terminators.
  pcre2_set_compile_extra_options(cc.context, PCRE2_EXTRA_ALT_BSUX);
  pcre2_set_newline(cc.context, PCRE2_NEWLINE_ANYCRLF);
  // DOLLAR_ENDONLY stops '$' matching before a final newline and ALLOW_EMPTY_CLASS lets "[]" match
  // nothing, as ECMAScript does; NO_UTF_CHECK skips validation, so the pattern must already be
  // valid UTF-8.
  std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS |
                          PCRE2_NO_UTF_CHECK;
  if (ignore_case) options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                                   &offset, cc.context);
  if (code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    return fail("invalid regular expression: " + std::string(reinterpret_cast<const char*>(message)));
  }
  auto holder = std::make_shared<Code>();
  holder->code = code;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &holder->captures);
  PcreRegex regex;
  regex.code_ = std::move(holder);
  return regex;
}

// A default-constructed regex has no code and reports zero groups.
std::size_t PcreRegex::capture_count() const { return code_ ? code_->captures : 0; }

bool PcreRegex::matches(std::string_view subject) const {
  // One pair per group plus one for the whole match.
  pcre2_match_data* data = match_data(code_->captures + 1);
  if (data == nullptr) return false;
  const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data,
                             nullptr);
  // Zero means a match whose groups did not all fit, so every non-negative code counts as a match.
  return rc >= 0;
}

std::optional<std::vector<std::optional<std::string>>> PcreRegex::exec(std::string_view subject) const {
  pcre2_match_data* data = match_data(code_->captures + 1);
  if (data == nullptr) return std::nullopt;
  const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data,
                             nullptr);
  if (rc < 0) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  std::vector<std::optional<std::string>> groups;
  groups.reserve(code_->captures);
  for (std::uint32_t i = 1; i <= code_->captures; ++i) {
    const PCRE2_SIZE start = ovector[2 * i];
    const PCRE2_SIZE end = ovector[2 * i + 1];
    // Groups at or past rc, and unset groups, become nullopt; group 0, the whole match, is left
    // out.
    if (i >= static_cast<std::uint32_t>(rc) || start == PCRE2_UNSET) {
      groups.emplace_back(std::nullopt);
    } else {
      // Copies the text out because the ovector belongs to the thread's reused match data.
      groups.emplace_back(std::string(subject.substr(start, end - start)));
    }
  }
  return groups;
}

}  // namespace shell::url
