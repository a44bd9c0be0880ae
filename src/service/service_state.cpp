/*
 * Builds the shared state in dependency order: the client first, then the channel pages that fetch
 * through it.
 */
#include "service/service_state.hpp"

#include "service/init_client.hpp"
#include "service/page_caches.hpp"

namespace waygate::service {

ServiceState openServiceState(Config config) {
  auto client = InitClient(config);
  auto pages = search::openChannelPages(client, config.previewBaseUrl, openPageCaches(config));
  // The configuration is moved last, since the steps above still read it.
  return ServiceState{std::move(config), std::move(client), std::move(pages)};
}

}  // namespace waygate::service
