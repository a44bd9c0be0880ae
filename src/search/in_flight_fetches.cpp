#include "search/in_flight_fetches.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <optional>
#include <vector>

#include "base/exception_text.hpp"
#include "base/wake_signal.hpp"

namespace waygate::search {

namespace asio = boost::asio;

// A search waiting for another's fetch: told on its own loop.
struct InFlightFetches::Waiter {
  explicit Waiter(const asio::any_io_executor& loop) : executor(loop), done(loop) {}

  asio::any_io_executor executor;
  WakeSignal done;
  std::optional<Outcome> outcome;
};

struct InFlightFetches::Flight {
  std::vector<std::shared_ptr<Waiter>> waiters;
};

// The fetching side of a flight. It ends the flight with the outcome, which goes to every waiter
// on its own loop. A lead destroyed unfinished (its coroutine torn down with its loop when the
// process ends) only takes the flight off the table: its waiters' loops are going too.
class InFlightFetches::Lead {
 public:
  Lead(InFlightFetches& table, const std::string& key) : table_(table), key_(key) {}
  Lead(const Lead&) = delete;
  Lead& operator=(const Lead&) = delete;
  ~Lead() {
    if (!finished_) {
      (void)takeWaiters();
    }
  }

  void finish(const Outcome& outcome) {
    finished_ = true;
    for (const std::shared_ptr<Waiter>& waiter : takeWaiters()) {
      asio::post(waiter->executor, [waiter, outcome] {
        waiter->outcome.emplace(outcome);
        waiter->done.notify();
      });
    }
  }

 private:
  std::vector<std::shared_ptr<Waiter>> takeWaiters() {
    std::lock_guard lock(table_.mutex_);
    auto flight = table_.flights_.find(key_);
    std::vector<std::shared_ptr<Waiter>> waiters = std::move(flight->second->waiters);
    table_.flights_.erase(flight);
    return waiters;
  }

  InFlightFetches& table_;
  const std::string& key_;
  bool finished_ = false;
};

InFlightFetches::InFlightFetches() = default;
InFlightFetches::~InFlightFetches() = default;

asio::awaitable<InFlightFetches::Outcome> InFlightFetches::share(const std::string& key,
                                                                 asio::awaitable<Outcome> fetch) {
  std::shared_ptr<Waiter> waiter;
  {
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    std::lock_guard lock(mutex_);
    auto [flight, leading] = flights_.try_emplace(key);
    if (leading) {
      flight->second = std::make_shared<Flight>();
    } else {
      waiter = std::make_shared<Waiter>(executor);
      flight->second->waiters.push_back(waiter);
    }
  }
  if (waiter) {
    co_await waiter->done.wait();
    co_return std::move(*waiter->outcome);
  }
  Lead lead(*this, key);
  std::optional<Outcome> outcome;
  try {
    outcome.emplace(co_await std::move(fetch));
  } catch (...) {
    lead.finish(Error{exceptionText(std::current_exception())});
    throw;
  }
  lead.finish(*outcome);
  co_return std::move(*outcome);
}

std::optional<std::size_t> InFlightFetches::waiters(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto flight = flights_.find(key);
  if (flight == flights_.end()) {
    return std::nullopt;
  }
  return flight->second->waiters.size();
}

}  // namespace waygate::search
