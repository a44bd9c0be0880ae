#include "http/worker_pool.hpp"

#include <gtest/gtest.h>

#include <array>
#include <boost/asio/post.hpp>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace waygate::http {
namespace {

// The loops take no lock around their sockets, but work handed to them from other threads (an
// accepted connection, a shared fetch's result, the stop) must still arrive whole: every handler
// posted from many threads at once runs exactly once, on its loop's own thread.
TEST(WorkerPool, HandlersPostedFromOtherThreadsEachRunOnceOnTheirLoop) {
  constexpr std::size_t kLoops = 3;
  constexpr int kSenders = 4;
  constexpr int kPostsPerLoop = 20000;
  WorkerPool pool(kLoops);
  pool.start();
  // Counted on each loop's own thread only; a handler run elsewhere is counted as misplaced.
  std::array<int, kLoops> ran{};
  std::array<int, kLoops> misplaced{};
  std::array<std::thread::id, kLoops> owner{};
  for (std::size_t i = 0; i < kLoops; ++i) {
    std::promise<std::thread::id> id;
    boost::asio::post(pool.at(i), [&id] { id.set_value(std::this_thread::get_id()); });
    owner[i] = id.get_future().get();
  }

  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&] {
      for (int n = 0; n < kPostsPerLoop; ++n) {
        for (std::size_t i = 0; i < kLoops; ++i) {
          boost::asio::post(pool.at(i), [&, i] {
            ++ran[i];
            misplaced[i] += std::this_thread::get_id() == owner[i] ? 0 : 1;
          });
        }
      }
    });
  }
  for (auto& sender : senders) {
    sender.join();
  }
  // Posted after every sender's handlers, so it runs after them on its loop.
  for (std::size_t i = 0; i < kLoops; ++i) {
    std::promise<std::pair<int, int>> counts;
    boost::asio::post(pool.at(i), [&, i] { counts.set_value({ran[i], misplaced[i]}); });
    auto future = counts.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready) << i;
    const auto [count, elsewhere] = future.get();
    EXPECT_EQ(count, kSenders * kPostsPerLoop) << "loop " << i;
    EXPECT_EQ(elsewhere, 0) << "loop " << i;
  }
  pool.stop();
}

}  // namespace
}  // namespace waygate::http
