// Fills the placeholders of an update endpoint address. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "shell/update/package_kind.hpp"

namespace shell::update {

struct EndpointValues {
  std::string current_version;           // {{current_version}}
  std::string target = "linux";          // {{target}}
  std::string arch = "x86_64";           // {{arch}}
  PackageKind bundle_type = PackageKind::Unknown;  // {{bundle_type}}: package_kind_text
};

// Replaces "{{current_version}}", "{{target}}", "{{arch}}" and "{{bundle_type}}",
// each brace pair written plainly or percent-encoded ("%7B%7B" / "%7D%7D", hex
// digits in either case). Other braces and unknown names are left as they are.
std::string fill_endpoint_placeholders(std::string_view endpoint, const EndpointValues& values);

}  // namespace shell::update
