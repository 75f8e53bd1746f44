#include "shell/acl/origin_pattern.hpp"

namespace shell::acl {

Result<OriginPattern> OriginPattern::make(std::string_view text) {
  auto init = url::parse_constructor_string(text);
  if (!init) return fail("origin pattern \"" + std::string(text) + "\": " + init.error().message);

  // True when the part is absent or equals one of the given values.
  const auto absent_or = [](const std::optional<std::string>& part, std::initializer_list<std::string_view> any) {
    if (!part) return true;
    for (std::string_view value : any) {
      if (*part == value) return true;
    }
    return false;
  };
  if (absent_or(init->search, {""})) init->search = "*";
  if (absent_or(init->hash, {""})) init->hash = "*";
  if (absent_or(init->pathname, {"", "/"})) init->pathname = "*";

  auto pattern = url::UrlPattern::create(*init);
  if (!pattern) return fail("origin pattern \"" + std::string(text) + "\": " + pattern.error().message);
  return OriginPattern(std::string(text), std::make_shared<const url::UrlPattern>(std::move(*pattern)));
}

bool OriginPattern::matches(const url::Url& page) const { return compiled_->test(page); }

}  // namespace shell::acl
