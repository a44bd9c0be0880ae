// Which worker loop serves each new connection: in turn, or filling one loop before the next.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "http/context.hpp"
#include "support/raw_http.hpp"
#include "support/test_router.hpp"
#include "support/test_server.hpp"

namespace waygate::http {
namespace {

using testing::getRequest;
using testing::RawConnection;
using testing::TestServer;

// Names the loop a request is served on: the threads, numbered in the order they first answer.
class LoopNames {
 public:
  std::string nameOf(std::thread::id thread) {
    std::lock_guard lock(mutex_);
    auto [at, added] = names_.emplace(thread, names_.size());
    return std::to_string(at->second);
  }

 private:
  std::mutex mutex_;
  std::map<std::thread::id, std::size_t> names_;
};

Router loopRouter(const std::shared_ptr<LoopNames>& names) {
  return testing::routerWith({{"/loop", "loop", [names](Context& context) {
                                 context.renderText(200, names->nameOf(std::this_thread::get_id()));
                                 return []() -> boost::asio::awaitable<void> { co_return; }();
                               }}});
}

// The loop of each of `count` connections opened one after another and all kept open.
std::vector<std::string> loopsOf(unsigned short port, int count) {
  std::vector<std::unique_ptr<RawConnection>> open;
  std::vector<std::string> loops;
  for (int i = 0; i < count; ++i) {
    open.push_back(std::make_unique<RawConnection>(port));
    open.back()->send(getRequest("/loop"));
    loops.push_back(open.back()->read().body);
  }
  return loops;
}

TEST(LoopFill, ConnectionsFillALoopBeforeTheNextThenGoWhereFewestAre) {
  const struct {
    const char* name;
    std::size_t loopFill;
    int connections;
    std::vector<std::string> loops;
  } cases[] = {
      {"in turn", 0, 7, {"0", "1", "2", "0", "1", "2", "0"}},
      {"two per loop, then the fewest", 2, 8, {"0", "0", "1", "1", "2", "2", "0", "1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto names = std::make_shared<LoopNames>();
    ServerOptions options;
    options.loopFill = c.loopFill;
    TestServer server(loopRouter(names), options, /*workers=*/3);
    EXPECT_EQ(loopsOf(server.port(), c.connections), c.loops);
  }
}

// A connection that ends gives its loop's place back: the next one goes there again.
TEST(LoopFill, AClosedConnectionMakesRoomOnItsLoop) {
  auto names = std::make_shared<LoopNames>();
  ServerOptions options;
  options.loopFill = 1;
  TestServer server(loopRouter(names), options, /*workers=*/2);
  RawConnection first(server.port());
  first.send(getRequest("/loop"));
  EXPECT_EQ(first.read().body, "0");
  {
    RawConnection second(server.port());
    second.send(getRequest("/loop"));
    EXPECT_EQ(second.read().body, "1");
    second.send(getRequest("/loop", "Connection: close\r\n"));
    EXPECT_EQ(second.read().body, "1");
    EXPECT_TRUE(second.closedByPeer());
  }
  // The server has dropped the second connection once the client sees the close; its loop's
  // count goes down as the connection's coroutine ends, a moment later.
  for (int attempt = 0; attempt < 200; ++attempt) {
    RawConnection third(server.port());
    third.send(getRequest("/loop"));
    if (third.read().body == "1") {
      SUCCEED();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "the third connection never went to the second loop";
}

}  // namespace
}  // namespace waygate::http
