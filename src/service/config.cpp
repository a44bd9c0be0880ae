/*
 * Starts from a default configuration and fills in two addresses joined from string macros at
 * compile time.
 */
#include "service/config.hpp"

namespace waygate::service {

Config Config::production() {
  Config config;
  config.dnsServer = WAYGATE_DNS_SERVER ":53";
  config.previewBaseUrl = "https://" WAYGATE_PREVIEW_HOST;
  return config;
}

}  // namespace waygate::service
