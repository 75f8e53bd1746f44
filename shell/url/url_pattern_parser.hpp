// The URL Pattern standard's tokenizer, pattern-string parser and the
// generators of regular expressions and pattern strings. Internal to
// qelm_url; pure functions, any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/base/error.hpp"

namespace shell::url::pattern {

enum class TokenType {
  open,
  close,
  regexp,
  name,
  character,
  escaped_character,
  other_modifier,
  asterisk,
  end,
  invalid_character,
};

struct Token {
  TokenType type = TokenType::end;
  std::size_t index = 0;  // in code points
  std::string value;      // UTF-8
};

enum class TokenizePolicy { strict, lenient };

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class PartModifier { none, optional, zero_or_more, one_or_more };

struct Part {
  PartType type = PartType::fixed_text;
  std::string value;
  PartModifier modifier = PartModifier::none;
  std::string name;
  std::string prefix;
  std::string suffix;
};

// Delimiter and prefix are single code points or empty.
struct ComponentOptions {
  std::string delimiter;
  std::string prefix;
  bool ignore_case = false;
};

inline ComponentOptions default_options() { return {}; }
inline ComponentOptions hostname_options() { return {".", "", false}; }
inline ComponentOptions pathname_options() { return {"/", "/", false}; }

// Canonicalises the fixed text of one component.
using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const ComponentOptions& options,
                                               const EncodingCallback& encode);

struct RegexAndNames {
  std::string regex;
  std::vector<std::string> names;
};
RegexAndNames generate_regex_and_names(const std::vector<Part>& parts, const ComponentOptions& options);
std::string generate_pattern_string(const std::vector<Part>& parts, const ComponentOptions& options);

std::string escape_regexp_string(std::string_view input);
std::string escape_pattern_string(std::string_view input);
bool is_valid_name_code_point(char32_t c, bool first);

}  // namespace shell::url::pattern
