// How a request's framing is read over real sockets, by a client that tries to make the server
// read past a request's end or buffer without limit: Transfer-Encoding lists, Host fields, and
// chunked bodies whose size lines or trailers never end.
#include <gtest/gtest.h>

#include <array>
#include <boost/asio/buffer.hpp>

#include "http/context.hpp"
#include "support/raw_http.hpp"
#include "support/test_router.hpp"
#include "support/test_server.hpp"

namespace waygate::http {
namespace {

using testing::getRequest;
using testing::RawConnection;
using testing::TestServer;
using namespace std::chrono_literals;

// Reads the whole request body before it answers with it.
boost::asio::awaitable<void> bodyThenAnswer(Context& context) {
  std::string body;
  std::array<char, 4096> piece{};
  while (true) {
    auto got = co_await context.request().body->read(boost::asio::buffer(piece));
    if (!got) {
      context.renderJson(500, R"({"error":"body"})");
      co_return;
    }
    if (*got == 0) {
      break;
    }
    body.append(piece.data(), *got);
  }
  context.renderText(200, body);
}

// How many answers begin in what the server sent.
std::size_t answers(const std::string& received) {
  std::size_t count = 0;
  for (auto at = received.find("HTTP/1."); at != std::string::npos;
       at = received.find("HTTP/1.", at + 1)) {
    ++count;
  }
  return count;
}

class RequestFraming : public ::testing::Test {
 protected:
  TestServer server{testing::routerWith({{"/body", "body", bodyThenAnswer}})};
};

TEST_F(RequestFraming, TransferEncodingOtherThanChunkedAloneIs400AndNothingAfterItIsRead) {
  const std::string pipelined = getRequest("/md5/");
  for (std::string codings : {"gzip, chunked, identity", "gzip", "xchunked", "chunked, gzip",
                              "gzip, chunked", "chunked, chunked", ""}) {
    RawConnection connection(server.port(), 3s);
    // The body, read as the codings say it ends (or does not), would be a second request.
    connection.send("GET /md5/ HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: " + codings + "\r\n\r\n" +
                    pipelined);
    const std::string received = connection.readUntilClose();
    EXPECT_TRUE(received.starts_with("HTTP/1.1 400 Bad Request\r\n")) << codings << received;
    EXPECT_EQ(answers(received), 1u) << codings;
  }
  // Two fields that add up to more than "chunked" are one list.
  RawConnection split(server.port(), 3s);
  split.send(
      "GET /md5/ HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: "
      "chunked\r\n\r\n0\r\n\r\n" +
      pipelined);
  const std::string received = split.readUntilClose();
  EXPECT_TRUE(received.starts_with("HTTP/1.1 400 ")) << received;
  EXPECT_EQ(answers(received), 1u);
}

TEST_F(RequestFraming, HostFieldsOtherThanOneAre400InHttp11) {
  const std::pair<std::string, int> cases[] = {
      {"GET /md5/ HTTP/1.1\r\n\r\n", 400},
      {"GET /md5/ HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"GET /md5/ HTTP/1.0\r\nHost: a\r\nHost: a\r\n\r\n", 400},
      {"GET /md5/ HTTP/1.0\r\n\r\n", 200},
      {"GET /md5/ HTTP/1.1\r\nhost: a\r\n\r\n", 200},
      {"CONNECT example.org:443 HTTP/1.1\r\n\r\n", 404},
  };
  for (const auto& [request, status] : cases) {
    RawConnection connection(server.port(), 3s);
    connection.send(request);
    EXPECT_EQ(connection.read().status, status) << request;
    if (status == 400) {
      EXPECT_TRUE(connection.closedByPeer()) << request;
    }
  }
}

TEST_F(RequestFraming, Http10WithTransferEncodingIsAnsweredThenClosed) {
  RawConnection connection(server.port(), 3s);
  connection.send(
      "GET /body HTTP/1.0\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n"
      "5\r\nhello\r\n0\r\n\r\n");
  auto response = connection.read();
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "hello");
  EXPECT_EQ(response.headers.get("Connection"), "close");
  EXPECT_TRUE(connection.closedByPeer());
}

// What a chunked body may send besides its data is a few KiB; past that the connection closes,
// after a 400 when the answer had not begun. 64 KiB is far past the limit, and far less than an
// unbounded buffer would take before the test gives up on the close.
TEST_F(RequestFraming, EndlessChunkLinesAndTrailersCloseTheConnection) {
  const std::string endless(64 * 1024, 'a');
  std::string manyTrailers;
  while (manyTrailers.size() < 64 * 1024) {
    manyTrailers += "X-T: 1\r\n";
  }
  const std::string pieces[] = {
      "1;a=" + endless,                                      // an extension without end
      "1;" + std::string(5000, 'e') + "\r\nx\r\n0\r\n\r\n",  // one too long, then a whole body
      "1\r\nx\r\n0\r\nX-T: " + endless,                      // a trailer field without end
      "0\r\n" + manyTrailers,                                // short trailer fields, no end
      std::string(64 * 1024, '0'),                           // a size of endless zeros
  };
  for (const std::string& route : {"/md5/", "/body"}) {
    for (const std::string& piece : pieces) {
      RawConnection connection(server.port(), 3s);
      connection.send("GET " + route +
                      " HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n" + piece);
      auto response = connection.read();
      // The health route answers before it looks at the body; the other one reads it first.
      EXPECT_EQ(response.status, route == "/md5/" ? 200 : 400) << route << piece.substr(0, 40);
      EXPECT_TRUE(connection.closedByPeer()) << route << piece.substr(0, 40);
    }
  }
  // A body within the limits still reads, extensions and trailers included.
  RawConnection connection(server.port(), 3s);
  connection.send("GET /body HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n5;" +
                  std::string(3000, 'e') + "\r\nhello\r\n0\r\nX-T: " + std::string(3000, 't') +
                  "\r\n\r\n" + getRequest("/md5/"));
  EXPECT_EQ(connection.read().body, "hello");
  EXPECT_EQ(connection.read().status, 200);
}

}  // namespace
}  // namespace waygate::http
