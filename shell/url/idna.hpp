// Domain to ASCII (UTS #46 through ICU) with the URL standard's flags.
// Any thread: the ICU converter is created once and is thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "shell/base/error.hpp"

namespace shell::url {

// `domain` is UTF-8. Non-strict (be_strict = false) as the URL host parser
// uses it: CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off,
// CheckBidi and CheckJoiners on, non-transitional. Fails on an empty result
// or one holding a forbidden domain code point.
Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

}  // namespace shell::url
