#include "search/in_flight_fetches.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "base/exception_text.hpp"
#include "base/wake_signal.hpp"
#include "http/worker_pool.hpp"

namespace waygate::search {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Outcome = InFlightFetches::Outcome;

// What one asking coroutine saw: where it was resumed and what it got.
struct Seen {
  std::thread::id thread;
  std::shared_ptr<const ChannelPage> page;
  std::string error;
};

// A fetch that counts itself and waits until the test lets it go, then ends with a page or throws.
asio::awaitable<Outcome> gatedFetch(std::atomic<int>& fetches, WakeSignal& gate, bool fail) {
  ++fetches;
  co_await gate.wait();
  if (fail) {
    throw std::runtime_error("parser exploded");
  }
  co_return std::make_shared<const ChannelPage>(ChannelPage{3, {}});
}

asio::awaitable<void> ask(InFlightFetches& table, asio::awaitable<Outcome> fetch,
                          std::promise<Seen>& seen) {
  Outcome outcome = co_await table.share("/s/films?q=dune", std::move(fetch));
  seen.set_value(Seen{std::this_thread::get_id(), outcome ? *outcome : nullptr,
                      outcome ? "" : outcome.error()});
}

class InFlightFetchesTest : public testing::Test {
 protected:
  InFlightFetchesTest() {
    pool_.start();
    for (std::size_t i = 0; i < kLoops; ++i) {
      std::promise<std::thread::id> id;
      asio::post(pool_.at(i), [&id] { id.set_value(std::this_thread::get_id()); });
      loopThread_[i] = id.get_future().get();
    }
  }
  ~InFlightFetchesTest() override { pool_.stop(); }

  // Waits (bounded) until the fetch under way has `count` waiters.
  bool waitForWaiters(std::size_t count) {
    for (int i = 0; i < 500; ++i) {
      if (table_.waiters("/s/films?q=dune") == count) {
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // The leader on loop 0, then one waiter on every loop (loop 0 included), all at once.
  std::vector<std::promise<Seen>> askFromEveryLoop(bool fail) {
    std::vector<std::promise<Seen>> seen(kLoops + 1);
    asio::co_spawn(pool_.at(0), ask(table_, gatedFetch(fetches_, gate_, fail), seen[0]),
                   [this](const std::exception_ptr& failure) {
                     leaderFailure_.set_value(failure ? exceptionText(failure) : "");
                   });
    EXPECT_TRUE(waitForWaiters(0));
    for (std::size_t i = 0; i < kLoops; ++i) {
      asio::co_spawn(pool_.at(i), ask(table_, gatedFetch(fetches_, gate_, fail), seen[i + 1]),
                     asio::detached);
    }
    EXPECT_TRUE(waitForWaiters(kLoops));
    asio::post(pool_.at(0), [this] { gate_.notify(); });
    return seen;
  }

  static constexpr std::size_t kLoops = 3;
  http::WorkerPool pool_{kLoops};
  std::thread::id loopThread_[kLoops];
  InFlightFetches table_;
  std::atomic<int> fetches_{0};
  WakeSignal gate_{pool_.at(0).get_executor()};
  std::promise<std::string> leaderFailure_;  // what the leader's own search ended with
};

TEST_F(InFlightFetchesTest, SearchesOnSeveralLoopsShareOneFetchAndResumeOnTheirOwnLoops) {
  std::vector<std::promise<Seen>> seen = askFromEveryLoop(false);
  std::vector<Seen> got;
  for (auto& one : seen) {
    auto future = one.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    got.push_back(future.get());
  }
  EXPECT_EQ(fetches_, 1);
  ASSERT_NE(got[0].page, nullptr);
  EXPECT_EQ(got[0].page->messageCount, 3u);
  EXPECT_EQ(got[0].thread, loopThread_[0]);
  EXPECT_EQ(leaderFailure_.get_future().get(), "");
  for (std::size_t i = 0; i < kLoops; ++i) {
    EXPECT_EQ(got[i + 1].page, got[0].page) << i;  // the very same page
    EXPECT_EQ(got[i + 1].thread, loopThread_[i]) << i;
  }
  EXPECT_EQ(table_.waiters("/s/films?q=dune"), std::nullopt);
}

// The fetch that threw fails its own search with the exception and every waiter with its text;
// nothing of it stays behind, so the next search fetches anew.
TEST_F(InFlightFetchesTest, AFetchThatThrowsFailsEverySearchThatSharedIt) {
  std::vector<std::promise<Seen>> seen = askFromEveryLoop(true);
  for (std::size_t i = 1; i < seen.size(); ++i) {
    auto future = seen[i].get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    Seen got = future.get();
    EXPECT_EQ(got.page, nullptr);
    EXPECT_EQ(got.error, "parser exploded");
  }
  auto leader = leaderFailure_.get_future();
  ASSERT_EQ(leader.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(leader.get(), "parser exploded");
  EXPECT_EQ(fetches_, 1);

  std::promise<Seen> again;
  asio::co_spawn(pool_.at(0), ask(table_, gatedFetch(fetches_, gate_, false), again),
                 asio::detached);
  ASSERT_TRUE(waitForWaiters(0));
  asio::post(pool_.at(0), [this] { gate_.notify(); });
  auto future = again.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_NE(future.get().page, nullptr);
  EXPECT_EQ(fetches_, 2);
}

}  // namespace
}  // namespace waygate::search
