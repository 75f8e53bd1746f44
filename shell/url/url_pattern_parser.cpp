/*
 * Turns one component's pattern string into parts and back. tokenize breaks the code points into
 * tokens, and PatternParser groups them into fixed-text, regexp and wildcard parts, encoding fixed
 * text through the caller's callback. The two generators then turn a part list into an anchored
 * regular expression with its group names, or into a pattern string again. ComponentOptions
 * carries the delimiter and the implicit prefix, which decide what a segment wildcard matches and
 * which character may attach to a group without braces.
 */
#include "shell/url/url_pattern_parser.hpp"

#include <unicode/uchar.h>

#include <optional>

#include "shell/url/utf8.hpp"

namespace shell::url::pattern {

// Names follow identifier rules: '$' and '_' anywhere, the zero-width non-joiner and joiner only
// after the first code point, ASCII letters (plus digits after the first) answered directly, and
// anything else by ICU's ID_Start or ID_Continue property. A digit can never start a name, so
// numeric group names made by the parser cannot clash with written ones.
bool is_valid_name_code_point(char32_t c, bool first) {
  if (c == '$' || c == '_') return true;
  if (!first && (c == 0x200C || c == 0x200D)) return true;
  if (c < 0x80) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return first ? alpha : alpha || (c >= '0' && c <= '9');
  }
  return u_hasBinaryProperty(static_cast<UChar32>(c), first ? UCHAR_ID_START : UCHAR_ID_CONTINUE) != 0;
}

namespace {

// Walks the code points once. index_ is where the current token starts and next_index_ is one past
// the code point last read by next(). Each add() pushes a token stamped with index_ and then moves
// index_ to the given next position, which is how every branch of run() advances.
class Tokenizer {
 public:
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run() {
    while (index_ < input_.size()) {
      seek_and_next(index_);
      const char32_t c = code_point_;
      if (c == '*') {
        add_default(TokenType::asterisk);
      } else if (c == '+' || c == '?') {
        add_default(TokenType::other_modifier);
      } else if (c == '\\') {
        // A backslash as the last code point escapes nothing; in lenient mode it becomes an
        // invalid_character token and the loop goes on.
        if (index_ == input_.size() - 1) {
          if (!error(next_index_, index_)) return fail("invalid escape at the end of the pattern");
          continue;
        }
        // The escaped token's value is only the code point after the backslash, while its index
        // stays at the backslash: for the input \. the token holds "." with index 0 and the scan
        // resumes at 2.
        const std::size_t escaped_index = next_index_;
        next();
        add_with_default_length(TokenType::escaped_character, next_index_, escaped_index);
      } else if (c == '{') {
        add_default(TokenType::open);
      } else if (c == '}') {
        add_default(TokenType::close);
      } else if (c == ':') {
        if (!name()) return fail("invalid name in pattern");
      } else if (c == '(') {
        if (!regexp()) return fail("invalid regular expression group in pattern");
      } else {
        add_default(TokenType::character);
      }
    }
    // The end token is empty and sits at the input length, after every other token.
    add_with_default_length(TokenType::end, index_, index_);
    return std::move(tokens_);
  }

 private:
  void next() {
    code_point_ = input_[next_index_];
    ++next_index_;
  }
  void seek_and_next(std::size_t index) {
    next_index_ = index;
    next();
  }
  void add(TokenType type, std::size_t next_position, std::size_t value_position, std::size_t value_length) {
    Token token;
    token.type = type;
    token.index = index_;
    token.value = utf8::encode(input_.substr(value_position, value_length));
    tokens_.push_back(std::move(token));
    index_ = next_position;
  }
  void add_with_default_length(TokenType type, std::size_t next_position, std::size_t value_position) {
    add(type, next_position, value_position, next_position - value_position);
  }
  void add_default(TokenType type) { add_with_default_length(type, next_index_, index_); }
  // False when the policy is strict (the caller fails).
  bool error(std::size_t next_position, std::size_t value_position) {
    if (policy_ == TokenizePolicy::strict) return false;
    add_with_default_length(TokenType::invalid_character, next_position, value_position);
    return true;
  }

  // Reads the longest run of name code points after the ':', holding the first to the stricter
  // start rule. A ':' with no name after it fails, or leniently yields the ':' alone as
  // invalid_character. Otherwise the token holds the name without the ':' but its index points at
  // the ':'.
  bool name() {
    std::size_t position = next_index_;
    const std::size_t start = position;
    while (position < input_.size()) {
      seek_and_next(position);
      if (!is_valid_name_code_point(code_point_, position == start)) break;
      position = next_index_;
    }
    if (position <= start) return error(start, index_);
    add_with_default_length(TokenType::name, position, start);
    return true;
  }

  // Scans to the ')' that balances the opening '(' and keeps the text in between. It rejects
  // non-ASCII code points, a '?' right after the opening parenthesis, a trailing or non-ASCII
  // escape, a nested '(' not followed by '?', an unbalanced end and an empty body. Each rejection
  // is reported at the opening '('.
  bool regexp() {
    int depth = 1;
    std::size_t position = next_index_;
    const std::size_t start = position;
    bool failed = false;
    while (position < input_.size()) {
      seek_and_next(position);
      if (code_point_ >= 0x80) {
        failed = true;
        break;
      }
      if (position == start && code_point_ == '?') {
        failed = true;
        break;
      }
      if (code_point_ == '\\') {
        if (position == input_.size() - 1) {
          failed = true;
          break;
        }
        // The escaped code point is skipped, so an escaped '(' or ')' leaves the depth unchanged.
        next();
        if (code_point_ >= 0x80) {
          failed = true;
          break;
        }
        position = next_index_;
        continue;
      }
      if (code_point_ == ')') {
        --depth;
        if (depth == 0) {
          position = next_index_;
          break;
        }
      } else if (code_point_ == '(') {
        ++depth;
        if (position == input_.size() - 1) {
          failed = true;
          break;
        }
        // Peeks at the code point after the nested '(' and rewinds, so the '?' is scanned again as
        // ordinary text on the next pass.
        const std::size_t temporary = next_index_;
        next();
        if (code_point_ != '?') {
          failed = true;
          break;
        }
        next_index_ = temporary;
      }
      position = next_index_;
    }
    if (failed) return error(start, index_);
    if (depth != 0) return error(start, index_);
    // position is one past the closing ')' here, so subtracting one drops it: for (\d+) at index
    // 0, start is 1, position is 5 and the body is the 3 code points \d+.
    const std::size_t length = position - start - 1;
    if (length == 0) return error(start, index_);
    add(TokenType::regexp, position, start, length);
    return true;
  }

  std::u32string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t code_point_ = 0;
};

// The regexp of '*' and of a full wildcard part; a written (.*) is recognised by comparing against
// this text.
constexpr std::string_view kFullWildcard = ".*";

// Matches one or more code points other than the delimiter, lazily; with pathname options this is
// [^\/]+? because escape_regexp_string also escapes '/'.
std::string segment_wildcard_regexp(const ComponentOptions& options) {
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

// Consumes the token list left to right into parts. Text bound for fixed_text is gathered in
// pending_ and written as one encoded part only when a group or the end forces it, so adjacent
// characters merge into one part. The token pointers returned by try_consume point into tokens_,
// which is never changed after construction, so they stay valid.
class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const ComponentOptions& options, const EncodingCallback& encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segment_wildcard_(segment_wildcard_regexp(options)) {}

  Result<std::vector<Part>> run() {
    while (index_ < tokens_.size()) {
      const Token* char_token = try_consume(TokenType::character);
      const Token* name_token = try_consume(TokenType::name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      // A character just before a name or regexp becomes that group's prefix only when it equals
      // the component's prefix, as the '/' of /:id in a pathname. Any other character, as in a:id,
      // joins the pending fixed text instead.
      if (name_token != nullptr || regexp_or_wildcard != nullptr) {
        std::string prefix = char_token != nullptr ? char_token->value : std::string();
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_ += prefix;
          prefix.clear();
        }
        if (auto r = flush_pending(); !r) return std::unexpected(r.error());
        const Token* modifier = try_consume_modifier();
        if (auto r = add_part(prefix, name_token, regexp_or_wildcard, "", modifier); !r) {
          return std::unexpected(r.error());
        }
        continue;
      }
      // A character already consumed above with no group after it, or an escaped character, is
      // plain text.
      const Token* fixed = char_token;
      if (fixed == nullptr) fixed = try_consume(TokenType::escaped_character);
      if (fixed != nullptr) {
        pending_ += fixed->value;
        continue;
      }
      // A brace group reads as prefix text, an optional name and regexp, suffix text and a
      // required '}', then an optional modifier.
      if (try_consume(TokenType::open) != nullptr) {
        std::string prefix = consume_text();
        name_token = try_consume(TokenType::name);
        regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
        std::string suffix = consume_text();
        if (try_consume(TokenType::close) == nullptr) return fail("unclosed group in pattern");
        const Token* modifier = try_consume_modifier();
        if (auto r = add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier); !r) {
          return std::unexpected(r.error());
        }
        continue;
      }
      // Anything else must be the end token: a stray '}', a modifier with nothing before it (as in
      // a?) or an invalid character fails the parse.
      if (auto r = flush_pending(); !r) return std::unexpected(r.error());
      if (try_consume(TokenType::end) == nullptr) return fail("unexpected token in pattern");
    }
    return std::move(parts_);
  }

 private:
  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size()) return nullptr;
    const Token& token = tokens_[index_];
    if (token.type != type) return nullptr;
    ++index_;
    return &token;
  }
  const Token* try_consume_modifier() {
    if (const Token* t = try_consume(TokenType::other_modifier)) return t;
    return try_consume(TokenType::asterisk);
  }
  // After a name, '*' is not a wildcard but the name's modifier, so :id* is a name repeated zero
  // or more times; it is left for try_consume_modifier.
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* t = try_consume(TokenType::regexp);
    if (name_token == nullptr && t == nullptr) t = try_consume(TokenType::asterisk);
    return t;
  }
  std::string consume_text() {
    std::string out;
    for (;;) {
      const Token* t = try_consume(TokenType::character);
      if (t == nullptr) t = try_consume(TokenType::escaped_character);
      if (t == nullptr) break;
      out += t->value;
    }
    return out;
  }
  // Encodes the gathered text through the caller's callback and emits it as one fixed_text part;
  // an encoding error aborts the parse. Empty pending text adds nothing.
  Result<void> flush_pending() {
    if (pending_.empty()) return {};
    auto encoded = encode_(pending_);
    if (!encoded) return std::unexpected(encoded.error());
    pending_.clear();
    Part part;
    part.type = PartType::fixed_text;
    part.value = std::move(*encoded);
    parts_.push_back(std::move(part));
    return {};
  }
  // Fixed text parts have empty names, but every name checked here is non-empty, so only group
  // names can match.
  bool is_duplicate_name(const std::string& name) const {
    for (const auto& p : parts_) {
      if (p.name == name) return true;
    }
    return false;
  }

  Result<void> add_part(const std::string& prefix, const Token* name_token, const Token* regexp_or_wildcard,
                        const std::string& suffix, const Token* modifier_token) {
    PartModifier modifier = PartModifier::none;
    if (modifier_token != nullptr) {
      if (modifier_token->value == "?") modifier = PartModifier::optional;
      else if (modifier_token->value == "*") modifier = PartModifier::zero_or_more;
      else if (modifier_token->value == "+") modifier = PartModifier::one_or_more;
    }
    // A brace group with only text and no modifier means the same as that text written bare, so
    // {abc} merges into pending text. Its suffix is empty here, since consume_text already took
    // all text before any name or regexp.
    if (name_token == nullptr && regexp_or_wildcard == nullptr && modifier == PartModifier::none) {
      pending_ += prefix;
      return {};
    }
    if (auto r = flush_pending(); !r) return r;
    // Text with a modifier, such as {abc}?, becomes its own fixed_text part carrying the modifier;
    // {}? adds nothing.
    if (name_token == nullptr && regexp_or_wildcard == nullptr) {
      if (prefix.empty()) return {};
      auto encoded = encode_(prefix);
      if (!encoded) return std::unexpected(encoded.error());
      Part part;
      part.type = PartType::fixed_text;
      part.value = std::move(*encoded);
      part.modifier = modifier;
      parts_.push_back(std::move(part));
      return {};
    }
    std::string regexp_value;
    // A name alone means the segment wildcard and a bare '*' means .*. A written regexp whose text
    // equals either is stored as that wildcard type with an empty value, so (.*) and * give the
    // same part.
    if (regexp_or_wildcard == nullptr) {
      regexp_value = segment_wildcard_;
    } else if (regexp_or_wildcard->type == TokenType::asterisk) {
      regexp_value = std::string(kFullWildcard);
    } else {
      regexp_value = regexp_or_wildcard->value;
    }
    PartType type = PartType::regexp;
    if (regexp_value == segment_wildcard_) {
      type = PartType::segment_wildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcard) {
      type = PartType::full_wildcard;
      regexp_value.clear();
    }
    // Groups without a name are numbered 0, 1, and so on in order of appearance; these names start
    // with a digit, which no written name can.
    std::string name;
    if (name_token != nullptr) {
      name = name_token->value;
    } else if (regexp_or_wildcard != nullptr) {
      name = std::to_string(next_numeric_name_++);
    }
    if (is_duplicate_name(name)) return fail("duplicate group name in pattern");
    // Prefix and suffix go through the same callback as pending text, so the part keeps them in
    // canonical form.
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return std::unexpected(encoded_prefix.error());
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return std::unexpected(encoded_suffix.error());
    Part part;
    part.type = type;
    part.value = std::move(regexp_value);
    part.modifier = modifier;
    part.name = std::move(name);
    part.prefix = std::move(*encoded_prefix);
    part.suffix = std::move(*encoded_suffix);
    parts_.push_back(std::move(part));
    return {};
  }

  std::vector<Token> tokens_;
  // Both are references: the parser must not outlive the objects passed to its constructor, which
  // holds in parse_pattern_string where it is a temporary.
  const ComponentOptions& options_;
  const EncodingCallback& encode_;
  std::string segment_wildcard_;
  std::vector<Part> parts_;
  std::string pending_;
  std::size_t index_ = 0;
  int next_numeric_name_ = 0;
};

std::string_view modifier_string(PartModifier modifier) {
  switch (modifier) {
    case PartModifier::zero_or_more: return "*";
    case PartModifier::optional: return "?";
    case PartModifier::one_or_more: return "+";
    case PartModifier::none: return "";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

// Decodes at most the first four bytes, the longest UTF-8 sequence, rather than the whole string;
// an empty string gives 0, which is no name code point.
char32_t first_code_point(std::string_view s) {
  const std::u32string cps = utf8::decode(s.substr(0, std::min<std::size_t>(s.size(), 4)));
  return cps.empty() ? 0 : cps[0];
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const ComponentOptions& options,
                                               const EncodingCallback& encode) {
  // Strict tokenizing makes a bad escape, name or regexp fail here with its own message.
  auto tokens = tokenize(utf8::decode(input), TokenizePolicy::strict);
  if (!tokens) return std::unexpected(tokens.error());
  return PatternParser(std::move(*tokens), options, encode).run();
}

// Puts a backslash before each regular-expression metacharacter, '/' included. Bytes above ASCII
// pass through, so UTF-8 stays intact: a.b/c becomes a\.b\/c.
std::string escape_regexp_string(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    switch (c) {
      case '.': case '+': case '*': case '?': case '^': case '$': case '{': case '}': case '(': case ')':
      case '[': case ']': case '|': case '/': case '\\':
        out.push_back('\\');
        break;
      default:
        break;
    }
    out.push_back(c);
  }
  return out;
}

// Escapes only the characters that have meaning in pattern syntax, so the text reparses as fixed
// text; '.' and '/' stay as they are.
std::string escape_pattern_string(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    switch (c) {
      case '+': case '*': case '?': case ':': case '{': case '}': case '(': case ')': case '\\':
        out.push_back('\\');
        break;
      default:
        break;
    }
    out.push_back(c);
  }
  return out;
}

// Builds an expression anchored with ^ and $. Fixed text goes in as escaped literals inside
// non-capturing groups only. Each other part opens a capturing group and pushes its name at the
// same time, so the names follow the order in which those groups open.
RegexAndNames generate_regex_and_names(const std::vector<Part>& parts, const ComponentOptions& options) {
  RegexAndNames out;
  std::string& result = out.regex;
  result = "^";
  const std::string segment = segment_wildcard_regexp(options);
  for (const Part& part : parts) {
    const std::string_view mod = modifier_string(part.modifier);
    if (part.type == PartType::fixed_text) {
      if (part.modifier == PartModifier::none) {
        result += escape_regexp_string(part.value);
      } else {
        result += "(?:" + escape_regexp_string(part.value) + ")";
        result += mod;
      }
      continue;
    }
    out.names.push_back(part.name);
    std::string value = part.value;
    if (part.type == PartType::segment_wildcard) value = segment;
    else if (part.type == PartType::full_wildcard) value = std::string(kFullWildcard);
    // Without prefix or suffix, none or optional wraps the value in one group, e.g. * gives (.*).
    // A repeating modifier goes inside an outer group so all repetitions are captured together:
    // (x)+ gives ((?:x)+).
    if (part.prefix.empty() && part.suffix.empty()) {
      if (part.modifier == PartModifier::none || part.modifier == PartModifier::optional) {
        result += "(" + value + ")";
        result += mod;
      } else {
        result += "((?:" + value + ")";
        result += mod;
        result += ")";
      }
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    // With an affix, the pathname pattern /:id gives (?:\/([^\/]+?)).
    if (part.modifier == PartModifier::none || part.modifier == PartModifier::optional) {
      result += "(?:" + prefix + "(" + value + ")" + suffix + ")";
      result += mod;
      continue;
    }
    // A repeated part captures the whole run, joined by suffix and prefix: /:id+ in a pathname
    // gives (?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*)), whose group holds a/b for /a/b. zero_or_more
    // makes the whole of it optional.
    result += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" + suffix + ")";
    if (part.modifier == PartModifier::zero_or_more) result += "?";
  }
  result += "$";
  return out;
}

// Writes parts back as pattern syntax, using braces only where the bare form would reparse into
// different parts.
std::string generate_pattern_string(const std::vector<Part>& parts, const ComponentOptions& options) {
  std::string result;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    if (part.type == PartType::fixed_text) {
      if (part.modifier == PartModifier::none) {
        result += escape_pattern_string(part.value);
      } else {
        result += "{" + escape_pattern_string(part.value) + "}";
        result += modifier_string(part.modifier);
      }
      continue;
    }
    // A name that starts with a digit was assigned by the parser, so such a group is written
    // without :name.
    const bool custom_name = !part.name.empty() && !is_ascii_digit(part.name[0]);
    // Only the component's own prefix may stand unbraced before a group; any other prefix, or any
    // suffix, needs braces.
    bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A bare :id must not run into what follows. Fixed text starting with a name code point would
    // lengthen the name (:id then x reads as :idx), and an unnamed group's written regexp would
    // attach to it as its regexp.
    if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
        part.modifier == PartModifier::none && next != nullptr && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::fixed_text) {
        needs_grouping = !next->value.empty() && is_valid_name_code_point(first_code_point(next->value), false);
      } else {
        needs_grouping = !next->name.empty() && is_ascii_digit(next->name[0]);
      }
    }
    // Without braces, fixed text ending in the prefix would lend that prefix to this group on
    // reparse, so a/ followed by an unprefixed :id is written a/{:id}.
    if (!needs_grouping && part.prefix.empty() && previous != nullptr && previous->type == PartType::fixed_text &&
        !previous->value.empty() && !options.prefix.empty() && previous->value.ends_with(options.prefix)) {
      needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == PartType::regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::segment_wildcard && !custom_name) {
      result += "(" + segment_wildcard_regexp(options) + ")";
    } else if (part.type == PartType::full_wildcard) {
      // A named full wildcard is always written (.*). An unnamed one is written '*' unless it is
      // bare and directly follows an unmodified group part, where '*' would be read as that
      // group's modifier.
      if (!custom_name && (previous == nullptr || previous->type == PartType::fixed_text ||
                           previous->modifier != PartModifier::none || needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(" + std::string(kFullWildcard) + ")";
      }
    }
    // A name code point at the start of a named segment wildcard's suffix gets a backslash so it
    // is not read as more of the name: name id with suffix x is written {:id\x}.
    if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false)) {
      result += "\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier_string(part.modifier);
  }
  return result;
}

}  // namespace shell::url::pattern
