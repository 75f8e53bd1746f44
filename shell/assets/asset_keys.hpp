// How a request path on the local asset origin becomes table keys. Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The keys to try in order: the path's key, key + ".html", key + "/index.html", "/index.html".
// The path loses one trailing "/" and is percent-decoded; an empty rest means "/index.html";
// otherwise it loses one leading "/" and gains a "/" in front unless it already starts with one.
std::vector<std::string> asset_candidate_keys(std::string_view request_path);

}  // namespace shell
