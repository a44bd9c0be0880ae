#include "http/worker_pool.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <array>
#include <boost/asio/post.hpp>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "http/cpu_pinning.hpp"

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

// The CPUs the calling thread may run on.
std::vector<int> threadCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (pthread_getaffinity_np(pthread_self(), sizeof(set), &set) == 0) {
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &set)) {
        cpus.push_back(static_cast<int>(cpu));
      }
    }
  }
  return cpus;
}

std::vector<int> cpusOfLoop(WorkerPool& pool, std::size_t loop) {
  std::promise<std::vector<int>> cpus;
  boost::asio::post(pool.at(loop), [&cpus] { cpus.set_value(threadCpus()); });
  return cpus.get_future().get();
}

// Pinned, worker i keeps to the i-th CPU the process may run on, counted round past the last;
// not pinned, a worker may run wherever the process may.
TEST(WorkerPool, PinnedWorkersKeepToOneCpuEachInTurn) {
  const std::vector<int> allowed = allowedCpus();
  ASSERT_FALSE(allowed.empty());
  const std::size_t loops = allowed.size() + 1;  // the last shares the first one's CPU
  WorkerPool pinned(static_cast<unsigned>(loops), /*pinned=*/true);
  pinned.start();
  for (std::size_t i = 0; i < loops; ++i) {
    EXPECT_EQ(cpusOfLoop(pinned, i), std::vector<int>{allowed[i % allowed.size()]}) << i;
  }
  pinned.stop();

  WorkerPool free(2);
  free.start();
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(cpusOfLoop(free, i), allowed) << i;
  }
  free.stop();
}

}  // namespace
}  // namespace waygate::http
