// What the routes share, built once at start-up: the configuration, the outbound client and the
// channel pages of the search.
#pragma once

#include <memory>

#include "client/http_client.hpp"
#include "search/channel_pages.hpp"
#include "service/config.hpp"

namespace waygate::service {

struct ServiceState {
  Config config;
  std::shared_ptr<const client::HttpClient> client;
  std::shared_ptr<search::ChannelPages> pages;
};

// The state of `config`: its client (InitClient) and its pages, kept in its caches
// (openPageCaches, which logs the choice).
ServiceState openServiceState(Config config);

}  // namespace waygate::service
