// application/x-www-form-urlencoded parsing and serialisation (the
// URLSearchParams form of a query). Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell::url {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// Splits on "&" and the first "=", turns "+" into a space and
// percent-decodes; ill-formed UTF-8 becomes U+FFFD.
FormPairs parse_form_urlencoded(std::string_view input);
std::string serialize_form_urlencoded(const FormPairs& pairs);

}  // namespace shell::url
