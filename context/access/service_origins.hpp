// The origin patterns that name the service's own pages, made from the configured site
// origin and the service's bare domain. The window's new-window rule (all three) and the
// page access grant (the site and the subdomains) both take theirs from here.
#pragma once

#include <string>
#include <string_view>

namespace qelm {

struct ServiceOrigins {
  std::string site;        // the site origin as configured
  std::string domain;      // https pages on the bare domain
  std::string subdomains;  // https pages on any subdomain of it
};

// Any thread.
ServiceOrigins service_origins(std::string_view site_origin, std::string_view service_domain);

}  // namespace qelm
