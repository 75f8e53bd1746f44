// The page access grant: which shell commands pages may call, from which pages
// and in which window.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "shell/acl/access_authority.hpp"
#include "shell/base/error.hpp"

namespace qelm {

// The label of the one window that pages are granted commands in.
inline constexpr std::string_view GRANTED_WINDOW_LABEL = "main";

// The access data for this build: the default commands of the shell's nine core
// areas and of its updater (96 keys, "plugin:<service>|<command>"), each with
// three entries in the window "main": local pages, pages at SITE_ORIGIN, and
// https pages on any subdomain of SERVICE_DOMAIN. Nothing denied, no scopes,
// no application manifest. `manifests` is carried as the first field.
// Runs once, on the context thread. Throws std::runtime_error with the parse
// error if a configured origin does not compile as a pattern, which ends the
// building of the context.
shell::acl::AccessAuthority build_page_access_grant(std::map<std::string, shell::acl::AccessManifest> manifests);

// The same for the origins given.
shell::Result<shell::acl::AccessAuthority> make_page_access_grant(
    std::map<std::string, shell::acl::AccessManifest> manifests, std::string_view site_origin,
    std::string_view service_domain);

}  // namespace qelm
