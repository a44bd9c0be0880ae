// The channel page fetches under way anywhere in the process, by page: a search that needs a page
// already being fetched waits for that fetch instead of sending a request of its own. One table
// for the whole process; its lock is taken only when a fetch starts or ends, or a search joins
// one. The fetch runs in the coroutine that started it; a search waiting on another worker's
// loop is resumed on its own loop, never on the fetching one.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/result.hpp"
#include "search/channel_page.hpp"

namespace waygate::search {

class InFlightFetches {
 public:
  using Outcome = Result<std::shared_ptr<const ChannelPage>>;

  InFlightFetches();
  ~InFlightFetches();
  InFlightFetches(const InFlightFetches&) = delete;
  InFlightFetches& operator=(const InFlightFetches&) = delete;

  // The outcome of the fetch of `key` under way; or, when there is none, of `fetch`, which every
  // search asking for `key` until it ends then shares. When `fetch` throws, the exception goes on
  // to this caller and the others get an error with its text.
  boost::asio::awaitable<Outcome> share(const std::string& key,
                                        boost::asio::awaitable<Outcome> fetch);

  // How many searches wait for the fetch of `key`; nothing when none is under way (for tests).
  std::optional<std::size_t> waiters(const std::string& key) const;

 private:
  struct Waiter;
  struct Flight;
  class Lead;

  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<Flight>> flights_;
};

}  // namespace waygate::search
