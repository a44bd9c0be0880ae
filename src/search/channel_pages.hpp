// Where a search gets each channel page: from the page cache when one is kept and holds the page,
// else from a fetch of that page already under way in the process, else from a fetch of its own,
// whose page then goes into the cache. One for the whole process, used from every worker loop.
// Only pages are shared, never failures: a failed fetch fails the searches that waited for it,
// and the next search fetches again.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "client/http_client.hpp"
#include "search/channel_page.hpp"
#include "search/in_flight_fetches.hpp"
#include "search/page_memory_cache.hpp"
#include "search/redis_page_cache.hpp"

namespace waygate::search {

class ChannelPages {
 public:
  using Page = std::shared_ptr<const ChannelPage>;
  using Fetch = std::function<boost::asio::awaitable<Result<ChannelPage>>(std::string channel,
                                                                          std::string keyword)>;
  // At most one of them: pages kept in this process, or in Redis for every process.
  struct Caches {
    std::unique_ptr<PageMemoryCache> memory;
    std::unique_ptr<RedisPageCache> redis;
  };

  explicit ChannelPages(Fetch fetch, Caches caches = {});

  // The page of `channel` for `keyword`, or the error text of its fetch.
  boost::asio::awaitable<Result<Page>> get(const std::string& channel, const std::string& keyword);

 private:
  boost::asio::awaitable<InFlightFetches::Outcome> fetchAndKeep(const std::string& key,
                                                                const std::string& channel,
                                                                const std::string& keyword);

  Fetch fetch_;
  Caches caches_;
  InFlightFetches inFlight_;
};

// Pages fetched by `client` from the preview host at `previewBaseUrl` ("scheme://host[:port]"),
// kept in `caches`.
std::shared_ptr<ChannelPages> openChannelPages(std::shared_ptr<const client::HttpClient> client,
                                               std::string previewBaseUrl,
                                               ChannelPages::Caches caches);

}  // namespace waygate::search
