// What the routes share, built once at start-up: the configuration, the outbound client and the
// channel pages of the search (search::openChannelPages).
#pragma once

#include <memory>

#include "client/http_client.hpp"
#include "search/channel_pages.hpp"
#include "shell/config.hpp"

namespace waygate {

struct ServiceState {
  Config config;
  std::shared_ptr<const client::HttpClient> client;
  std::shared_ptr<search::ChannelPages> pages;
};

}  // namespace waygate
