// One client serves every worker loop at once: each loop drives its own transfers, and only the
// DNSCache is shared.
#include <boost/asio/steady_timer.hpp>
#include <thread>

#include "client_fixture.hpp"
#include "fakes/fake_http_server.hpp"

namespace waygate::client {
namespace {

namespace asio = boost::asio;
using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;

class Concurrency : public ClientFixture {
 protected:
  Concurrency() {
    dns_.setAddresses("origin.test", {"127.0.0.1"});
    origin_.fallback([](const FakeRequest& r) {
      FakeResponse response;
      response.generatedBytes = 300'000;
      response.headers = {{"X-Path", r.path()}};
      return response;
    });
  }

  // Fetches `count` URLs at once on the calling loop; returns how many came back whole.
  static asio::awaitable<int> fetchAll(const HttpClient& client, std::string base, int count) {
    auto one = [](const HttpClient& c, std::string url) -> asio::awaitable<bool> {
      UpstreamRequest request;
      request.url = url;
      auto response = co_await c.send(std::move(request));
      if (!response) {
        ADD_FAILURE() << response.error();
        co_return false;
      }
      auto body = co_await response->body->readAll(1 << 20);
      co_return body.ok() && *body == fakes::patternBytes(0, 300'000) &&
          response->headers.get("X-Path") == url.substr(url.find('/', 8));
    };
    // Owned jointly by the waiting coroutine and the completion handlers. The counters need no
    // lock because one thread runs the loop they all use.
    struct Progress {
      explicit Progress(asio::any_io_executor executor) : allDone(executor) {}
      int pending = 0;
      int whole = 0;
      asio::steady_timer allDone;
    };
    auto progress = std::make_shared<Progress>(co_await asio::this_coro::executor);
    // Set in full before the first spawn, so the count cannot reach zero while transfers are still
    // being started. `count` must be at least 1, as only a finishing transfer ends the wait.
    progress->pending = count;
    for (int i = 0; i < count; ++i) {
      asio::co_spawn(progress->allDone.get_executor(), one(client, base + std::to_string(i)),
                     [progress](std::exception_ptr, bool whole) {
                       progress->whole += whole ? 1 : 0;
                       if (--progress->pending == 0) {
                         progress->allDone.cancel();
                       }
                     });
    }
    // The timer serves as a signal: it never expires by itself, and the last transfer's cancel()
    // ends the wait. Cancelling affects only a wait already begun, and nothing suspends between
    // the spawning loop and this one. as_tuple turns the resulting abort into a value instead of
    // an exception.
    progress->allDone.expires_at(asio::steady_timer::time_point::max());
    co_await progress->allDone.async_wait(asio::as_tuple(asio::use_awaitable));
    co_return progress->whole;
  }

  FakeHttpServer origin_;
};

TEST_F(Concurrency, ManyTransfersOnOneLoop) {
  HttpClient c = client();
  EXPECT_EQ(fakes::runAwaitable(io_, fetchAll(c, origin_.url("/", "origin.test"), 40)), 40);
}

TEST_F(Concurrency, FourLoopsShareOneClient) {
  const HttpClient c = client();
  constexpr int kLoops = 4;
  constexpr int kEach = 10;
  // Each thread writes only its own element, so no lock is needed, and the joins make the results
  // visible before they are compared.
  std::vector<int> whole(kLoops, 0);
  std::vector<std::thread> threads;
  for (int loop = 0; loop < kLoops; ++loop) {
    // `loop` is copied because it changes while the threads start; the rest is referenced and
    // stays alive until the joins.
    threads.emplace_back([&, loop] {
      asio::io_context io;
      whole[static_cast<std::size_t>(loop)] = fakes::runAwaitable(
          io, fetchAll(c, origin_.url("/loop" + std::to_string(loop) + "/", "origin.test"), kEach));
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(whole, std::vector<int>(kLoops, kEach));
  // 4 loops of 10 make exactly 40 requests, so a transfer that was quietly sent twice would show
  // here.
  EXPECT_EQ(origin_.requestCount(), std::size_t{kLoops * kEach});
}

}  // namespace
}  // namespace waygate::client
