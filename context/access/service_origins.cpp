/*
 * Derives three origin texts: the site unchanged, plus https patterns for the bare domain and for
 * its subdomains.
 */
#include "context/access/service_origins.hpp"

namespace qelm {

ServiceOrigins service_origins(std::string_view site_origin, std::string_view service_domain) {
  return ServiceOrigins{
      .site = std::string(site_origin),
      .domain = "https://" + std::string(service_domain),
      .subdomains = "https://*." + std::string(service_domain),
  };
}

}  // namespace qelm
