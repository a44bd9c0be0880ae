// The limits a single client cannot push past, over real sockets: header fields per request head,
// time to send a head, time a connection may wait for a request, time an answer may make no write
// progress, and the number of connections. Each limit is shortened here; streams and bodies that
// keep moving are never cut by any of them.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "http/context.hpp"
#include "support/raw_http.hpp"
#include "support/readable.hpp"
#include "support/test_handlers.hpp"
#include "support/test_router.hpp"
#include "support/test_server.hpp"

namespace waygate::http {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::getRequest;
using testing::RawConnection;
using testing::TestServer;

constexpr std::size_t kLargeBody = std::size_t{16} << 20;

// Writes until the connection fails.
asio::awaitable<void> endless(Context& context) {
  const std::string piece(64 * 1024, 'e');
  while (co_await context.writer().write(piece)) {
  }
}

// The whole body in one write, which a slow client takes in many pieces.
asio::awaitable<void> large(Context& context) {
  context.setHeader("Content-Length", std::to_string(kLargeBody));
  co_await context.writer().write(std::string(kLargeBody, 'L'));
}

Router limitsRouter() {
  return testing::routerWith({
      // Ten pieces, a tenth of a second apart: longer than every limit of these tests.
      {"/slow-stream", "slow-stream", testing::slowStream(10, 100ms)},
      {"/echo", "echo", testing::echoBody},
      {"/endless", "endless", endless},
      {"/large", "large", large},
  });
}

ServerOptions limits(std::chrono::milliseconds idle, std::chrono::milliseconds head,
                     std::chrono::milliseconds writeStall) {
  ServerOptions options;
  options.idleTimeout = idle;
  options.headTimeout = head;
  options.writeStallTimeout = writeStall;
  return options;
}

std::string headWithFields(std::size_t fields) {
  std::string head = "GET /md5/ HTTP/1.1\r\nHost: t\r\n";
  for (std::size_t i = 1; i < fields; ++i) {
    head += fmt::format("X-F{}: v\r\n", i);
  }
  return head + "\r\n";
}

TEST(Limits, RequestHeadsWithTooManyFieldsGet431AndTheConnectionCloses) {
  TestServer server(limitsRouter());
  const struct {
    std::size_t fields;
    int status;
  } cases[] = {{1, 200}, {kHeaderFieldLimit, 200}, {kHeaderFieldLimit + 1, 431}, {6000, 431}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    RawConnection connection(server.port());
    connection.send(headWithFields(c.fields));
    auto response = connection.read();
    EXPECT_EQ(response.status, c.status);
    if (c.status == 431) {
      EXPECT_EQ(response.body, "431 Request Header Fields Too Large");
      EXPECT_TRUE(connection.closedByPeer());
    }
  }
}

// A head that arrives a byte at a time is answered 408 once the head time has passed since its
// first byte, however steadily the bytes keep coming.
TEST(Limits, ARequestHeadThatTricklesGets408) {
  TestServer server(limitsRouter(), limits(10s, 300ms, 10s));
  RawConnection connection(server.port(), 5s);
  connection.send("GET /md5/ HTTP/1.1\r\n");
  std::atomic<bool> answered{false};
  std::thread trickle([&] {
    for (int i = 0; i < 100 && !answered; ++i) {
      std::this_thread::sleep_for(50ms);
      ::send(connection.socket().native_handle(), "X", 1, MSG_NOSIGNAL);
    }
  });
  auto response = connection.read();
  answered = true;
  trickle.join();
  EXPECT_EQ(response.status, 408);
  EXPECT_EQ(response.reason, "Request Timeout");
  EXPECT_EQ(response.body, "408 Request Timeout");
  EXPECT_TRUE(connection.closedByPeer());
  EXPECT_TRUE(server.accessLog().empty());
}

// A connection that sends no byte of a request is closed without an answer after the idle time:
// a new one, one kept alive after an answer, and one whose unread request body never comes.
TEST(Limits, ConnectionsWithoutARequestCloseAfterTheIdleTime) {
  TestServer server(limitsRouter(), limits(300ms, 10s, 10s));
  RawConnection fresh(server.port(), 5s);
  RawConnection keptAlive(server.port(), 5s);
  keptAlive.send(getRequest("/md5/"));
  EXPECT_EQ(keptAlive.read().status, 200);
  RawConnection bodyLeft(server.port(), 5s);
  bodyLeft.send("GET /md5/ HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\nabc");
  EXPECT_EQ(bodyLeft.read().status, 200);

  EXPECT_TRUE(fresh.closedByPeer());
  EXPECT_TRUE(keptAlive.closedByPeer());
  EXPECT_TRUE(bodyLeft.closedByPeer());
  EXPECT_EQ(server.waitForAccessLog(2).size(), 2u);
}

// No limit runs while a handler works, streams to a client that reads, or reads a request body:
// a slow answer and a slow upload, each longer than every limit, arrive whole on a connection
// that stays open for the next request.
TEST(Limits, StreamsAndBodiesThatKeepMovingAreNeverCut) {
  TestServer server(limitsRouter(), limits(200ms, 200ms, 200ms));
  RawConnection connection(server.port(), 5s);
  connection.send(getRequest("/slow-stream"));
  auto stream = connection.read();
  EXPECT_TRUE(stream.complete);
  EXPECT_EQ(stream.body, "piece0;piece1;piece2;piece3;piece4;piece5;piece6;piece7;piece8;piece9;");

  connection.send("GET /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 10\r\n\r\n");
  for (char c : std::string("0123456789")) {
    std::this_thread::sleep_for(100ms);
    connection.send(std::string(1, c));
  }
  auto echoed = connection.read();
  EXPECT_TRUE(echoed.complete);
  EXPECT_EQ(echoed.body, "0123456789");

  connection.send(getRequest("/md5/"));
  EXPECT_EQ(connection.read().status, 200);
}

TEST(Limits, AClientThatReadsNothingIsCutAfterTheWriteStallTime) {
  TestServer server(limitsRouter(), limits(10s, 10s, 300ms));
  RawConnection connection(server.port(), 5s);
  connection.send(getRequest("/endless"));
  auto lines = server.waitForAccessLog(1);  // the answer ended: the handler's write failed
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("| 200 |"), std::string::npos) << lines[0];
  const std::string received = connection.readUntilClose();
  EXPECT_TRUE(received.starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_FALSE(received.ends_with("0\r\n\r\n"));  // cut, not finished
  EXPECT_TRUE(connection.closedByPeer());
}

// One write of 16 MiB to a client that takes it 64 KiB at a time: every piece the client takes is
// progress, so the write is never cut, although it takes longer than the stall time.
TEST(Limits, AClientThatReadsSlowlyIsNeverCut) {
  TestServer server(limitsRouter(), limits(10s, 10s, 1s));
  RawConnection connection(server.port(), 5s);
  connection.send(getRequest("/large"));
  std::string received;
  std::array<char, 64 * 1024> piece{};
  std::size_t expected = std::string::npos;
  while (received.size() < expected) {
    boost::system::error_code ec;
    const std::size_t got = connection.socket().read_some(asio::buffer(piece), ec);
    ASSERT_FALSE(ec) << ec.message() << " after " << received.size() << " bytes";
    received.append(piece.data(), got);
    if (const auto end = received.find("\r\n\r\n");
        expected == std::string::npos && end != std::string::npos) {
      expected = end + 4 + kLargeBody;
    }
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(received.size(), expected);
  EXPECT_EQ(received.find_first_not_of('L', expected - kLargeBody), std::string::npos);
  connection.send(getRequest("/md5/"));
  EXPECT_EQ(connection.read().status, 200);
}

// At the limit, new connections wait in the listen backlog and are served once one closes.
TEST(Limits, AcceptingPausesAtTheConnectionLimitAndResumes) {
  ServerOptions options;
  options.connectionLimit = 2;
  TestServer server(limitsRouter(), options);
  auto first = std::make_unique<RawConnection>(server.port());
  first->send(getRequest("/md5/"));
  EXPECT_EQ(first->read().status, 200);
  RawConnection second(server.port());
  second.send(getRequest("/md5/"));
  EXPECT_EQ(second.read().status, 200);

  RawConnection waiting(server.port());  // the kernel completes the handshake
  waiting.send(getRequest("/md5/"));
  EXPECT_FALSE(testing::readableWithin(waiting.socket(), 300ms));
  first.reset();
  EXPECT_EQ(waiting.read().status, 200);
  second.send(getRequest("/md5/"));
  EXPECT_EQ(second.read().status, 200);
}

}  // namespace
}  // namespace waygate::http
