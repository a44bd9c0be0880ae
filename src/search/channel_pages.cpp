/*
 * Finds a channel page in the caches or fetches it, letting searches for the same page share one
 * fetch. get tries the memory cache, then hands fetchAndKeep to inFlight_ under the page's key.
 * fetchAndKeep looks in the caches again before it fetches, and stores a fetched page before
 * returning it.
 */
#include "search/channel_pages.hpp"

#include "search/channel_fetch.hpp"
#include "search/channel_page_url.hpp"
#include "search/search_metrics.hpp"

namespace waygate::search {

namespace asio = boost::asio;

ChannelPages::ChannelPages(Fetch fetch, Caches caches)
    : fetch_(std::move(fetch)), caches_(std::move(caches)) {}

asio::awaitable<Result<ChannelPages::Page>> ChannelPages::get(const std::string& channel,
                                                              const std::string& keyword) {
  // The page's path and query name it: the channel and keyword exactly as given, encoded.
  const std::string key = channelPageUrl("", channel, keyword);
  if (caches_.memory) {
    Page page = caches_.memory->find(key);
    countPageCacheLookup(PageCacheKind::memory, page != nullptr);
    if (page) {
      co_return page;
    }
  }
  // Asio coroutines start suspended, so this call builds the fetch without running any of it.
  co_return co_await inFlight_.share(key, fetchAndKeep(key, channel, keyword));
}

asio::awaitable<InFlightFetches::Outcome> ChannelPages::fetchAndKeep(const std::string& key,
                                                                     const std::string& channel,
                                                                     const std::string& keyword) {
  if (caches_.memory) {
    // A fetch that ended between the lookup and this one's start left its page here.
    if (Page page = caches_.memory->find(key)) {
      co_return page;
    }
  }
  if (caches_.redis) {
    Page page = co_await caches_.redis->find(key);
    countPageCacheLookup(PageCacheKind::redis, page != nullptr);
    if (page) {
      co_return page;
    }
  }
  Result<ChannelPage> fetched = co_await fetch_(channel, keyword);
  if (!fetched) {
    // Returning before the stores keeps failures out of both caches.
    co_return Error{fetched.error(), fetched.errorCode()};
  }
  // One object may serve the cache and several searches at once, so it is const from here on.
  auto page = std::make_shared<const ChannelPage>(std::move(*fetched));
  if (caches_.memory) {
    caches_.memory->store(key, page);
  }
  if (caches_.redis) {
    // The page is returned after this write has ended, so a slow store delays the searches waiting
    // for it.
    co_await caches_.redis->store(key, *page);
  }
  co_return page;
}

std::shared_ptr<ChannelPages> openChannelPages(std::shared_ptr<const client::HttpClient> client,
                                               std::string previewBaseUrl,
                                               ChannelPages::Caches caches) {
  // The closure owns the client and the base address, keeping both alive as long as fetch_ holds
  // it.
  ChannelPages::Fetch fetch = [client = std::move(client), base = std::move(previewBaseUrl)](
                                  std::string channel, std::string keyword) {
    return fetchChannelPage(*client, base, std::move(channel), std::move(keyword));
  };
  return std::make_shared<ChannelPages>(std::move(fetch), std::move(caches));
}

}  // namespace waygate::search
