// The HTTP layer over real sockets: routes, redirects, framing, keep-alive, recovery, bad input.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <boost/asio/write.hpp>
#include <thread>

#include "http/context.hpp"
#include "support/descriptors.hpp"
#include "support/raw_http.hpp"
#include "support/readable.hpp"
#include "support/test_handlers.hpp"
#include "support/test_router.hpp"
#include "support/test_server.hpp"

namespace waygate::http {
namespace {

using testing::getRequest;
using testing::RawConnection;
using testing::rawExchange;
using testing::TestServer;

// The parameter keeps its leading slash and arrives percent-decoded, so `/api/proxy/` answers
// `param=/` and `/api/proxy/a%2Fb` answers `param=/a/b`.
boost::asio::awaitable<void> echoParam(Context& context) {
  context.renderText(200, "param=" + std::string(context.param("proxyPath")));
  co_return;
}

// Answering with the path lets one handler serve several fixed routes while the test still sees
// which path was matched. The query is not part of it.
boost::asio::awaitable<void> named(Context& context) {
  context.renderText(200, context.request().path);
  co_return;
}

// The co_return after the throw is never reached, but it makes this function a coroutine. Without
// it the exception would leave the plain call instead of coming out when the result is awaited.
boost::asio::awaitable<void> throwing(Context&) {
  throw std::runtime_error("handler blew up");
  co_return;
}

// The write comes first so that the head, with its status 200, is already out when the exception
// is thrown. By then the failure can no longer become a 500.
boost::asio::awaitable<void> throwingAfterStreaming(Context& context) {
  co_await context.writer().write("partial");
  throw std::runtime_error("late failure");
}

// Throws the error that a write to a departed client would give, while the test's client is in
// fact still connected. That makes the case repeatable without timing a real disconnect.
boost::asio::awaitable<void> brokenClient(Context&) {
  throw boost::system::system_error(boost::asio::error::broken_pipe);
  co_return;
}

// No Content-Length is set before the first write, so the server has to mark the end of the body
// itself: by chunks for HTTP/1.1, by closing for HTTP/1.0.
boost::asio::awaitable<void> streamChunks(Context& context) {
  for (int i = 0; i < 3; ++i) {
    co_await context.writer().write("chunk" + std::to_string(i) + ";");
  }
}

// Promises 10 bytes and writes 5, then returns normally, so the shortfall shows only when the
// handler has ended.
boost::asio::awaitable<void> shortOfDeclaredLength(Context& context) {
  context.setHeader("Content-Length", "10");
  co_await context.writer().write("12345");
}

// The order is the point: renderText settles the answer as a 200, and the status and header set
// after it must not reach the client.
boost::asio::awaitable<void> lateStatus(Context& context) {
  context.renderText(200, "body first");
  context.writer().writeHeader(500);
  context.setHeader("X-Late", "ignored");
  co_return;
}

boost::asio::awaitable<void> authorizationEcho(Context& context) {
  context.renderText(200, std::string(context.request().headers.get("Authorization")));
  co_return;
}

// Everything of the request the handler sees, one fact a line.
boost::asio::awaitable<void> describeRequest(Context& context) {
  const Request& request = context.request();
  std::string text = fmt::format(
      "method={}\ntarget={}\nscheme={}\npath={}\nquery={}\nversion={}\nhost={}\nbody={}\n",
      request.method, request.target, request.scheme, request.path, request.rawQuery,
      request.version, request.host, request.hasBody);
  // A field sent more than once is one entry with several values and gives a line for each:
  // `X-Two: 2` and `X-Two: 3`. The expected texts have no line for Host, which is shown only
  // through `host=`.
  for (const HeaderMap::Entry& entry : request.headers) {
    for (std::string_view value : entry.values) {
      text += fmt::format("{}: {}\n", entry.name, value);
    }
  }
  context.renderText(200, text);
  co_return;
}

Router testRouter() {
  return testing::routerWith({
      {"/", "search", named},
      {"/api/proxy", "entry", named},
      {"/api/proxy/*proxyPath", "forward", echoParam},
      {"/throw", "throw", throwing},
      {"/throw-late", "throw-late", throwingAfterStreaming},
      {"/broken", "broken", brokenClient},
      {"/echo", "echo", testing::echoBody},
      {"/stream", "stream", streamChunks},
      {"/short", "short", shortOfDeclaredLength},
      {"/late-status", "late", lateStatus},
      {"/auth", "auth", authorizationEcho},
      {"/describe/*rest", "describe", describeRequest},
  });
}

// GoogleTest builds a new fixture for each test, so every test has its own server with empty logs.
// The exact line counts below depend on that.
class ServerTest : public ::testing::Test {
 protected:
  TestServer server{testRouter()};
};

// An empty location is checked too: it means the answer must carry no Location value.
struct RouteCase {
  std::string request;
  int status;
  std::string body;      // exact body
  std::string location;  // for redirects
};

TEST_F(ServerTest, RoutesRedirectsAndNotFound) {
  // Only the trailing slash is repaired: `/md5` and `/md5//` redirect to `/md5/`, while `//md5/`
  // and `/MD5/` are 404. A forwarded prefix is put in front and its double slash merged, so
  // `/edge//v1` gives `/edge/v1/md5/`. A method the route does not have is 404, not 405. Decoding
  // happens once: `%25zz` becomes `%zz` and is not decoded again.
  const RouteCase cases[] = {
      {getRequest("/md5/"), 200, R"({"status":"healthy"})", ""},
      {getRequest("/md5"), 301, "<a href=\"/md5/\">Moved Permanently</a>.\n\n", "/md5/"},
      {getRequest("/md5?x=1"), 301, "<a href=\"/md5/?x=1\">Moved Permanently</a>.\n\n",
       "/md5/?x=1"},
      {getRequest("/md5//"), 301, "<a href=\"/md5/\">Moved Permanently</a>.\n\n", "/md5/"},
      {getRequest("/md5", "X-Forwarded-Prefix: /edge//v1\r\n"), 301,
       "<a href=\"/edge/v1/md5/\">Moved Permanently</a>.\n\n", "/edge/v1/md5/"},
      {getRequest("//md5/"), 404, "404 page not found", ""},
      {getRequest("/MD5/"), 404, "404 page not found", ""},
      {"POST / HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n\r\n", 404, "404 page not found", ""},
      {"OPTIONS /api/proxy/x HTTP/1.1\r\nHost: t\r\n\r\n", 404, "404 page not found", ""},
      {getRequest("/"), 200, "/", ""},
      {getRequest("/api/proxy"), 200, "/api/proxy", ""},
      {getRequest("/api/proxy/"), 200, "param=/", ""},
      {getRequest("/api/proxy/a%2Fb"), 200, "param=/a/b", ""},
      {getRequest("/api/proxy/%25zz"), 200, "param=/%zz", ""},
      {getRequest("/api/proxy/https://example.org/a?b=1"), 200, "param=/https://example.org/a", ""},
  };
  for (const RouteCase& c : cases) {
    auto response = rawExchange(server.port(), c.request);
    SCOPED_TRACE(c.request);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(response.headers.get("Location"), c.location);
    if (c.status == 404) {
      EXPECT_EQ(response.headers.get("Content-Type"), "text/plain");
    }
    if (c.status == 301) {
      EXPECT_EQ(response.headers.get("Content-Type"), "text/html; charset=utf-8");
    }
  }
}

// The answer to HEAD is the head a GET would get and nothing more, so the next answer on the
// connection starts where the client expects it.
TEST_F(ServerTest, HeadAnswersCarryNoBody) {
  // The lengths are those of the bodies a GET would get: 18 for `404 page not found`, 20 for the
  // health JSON, 40 for the redirect's link with its two newlines. The streamed route has no
  // length known in advance, so none is sent.
  const struct {
    const char* target;
    int status;
    const char* contentLength;
    const char* contentType;
  } cases[] = {
      {"/nope", 404, "18", "text/plain"},
      {"/md5/", 200, "20", "application/json; charset=utf-8"},
      {"/md5", 301, "40", "text/html; charset=utf-8"},
      {"/stream", 200, "", ""},
  };
  RawConnection connection(server.port());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    connection.send(fmt::format("HEAD {} HTTP/1.1\r\nHost: t\r\n\r\n", c.target));
    // The reader must be told that this answers a HEAD. Otherwise it would take the Content-Length
    // at its word and wait for 18 bytes that never come.
    auto head = connection.read(/*toHead=*/true);
    EXPECT_EQ(head.status, c.status);
    EXPECT_EQ(head.headers.get("Content-Length"), c.contentLength);
    EXPECT_EQ(head.headers.get("Content-Type"), c.contentType);
  }
  // A GET at the end checks the last HEAD as well: any chunk left behind by `/stream` would be
  // read here as the start of this answer.
  connection.send(getRequest("/md5/"));
  auto health = connection.read();
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, R"({"status":"healthy"})");
}

TEST_F(ServerTest, HealthAnswerIsCompactJson) {
  auto response = rawExchange(server.port(), getRequest("/md5/"));
  EXPECT_EQ(response.headers.get("Content-Type"), "application/json; charset=utf-8");
  // `{"status":"healthy"}` is exactly 20 bytes, so a single added space or newline would fail
  // here.
  EXPECT_EQ(response.headers.get("Content-Length"), "20");
  EXPECT_FALSE(response.headers.get("Date").empty());
}

TEST_F(ServerTest, AccessLogHasOneLinePerRequestButNoneForRedirects) {
  rawExchange(server.port(), getRequest("/md5/?a=1", "X-Forwarded-For: 203.0.113.5, 10.0.0.1\r\n"));
  // Waiting for this line before going on fixes the order of the log. The next requests use
  // another connection, and nothing else would keep their lines behind this one.
  ASSERT_EQ(server.waitForAccessLog(1).size(), 1u);
  // A connection logs each answer before it reads the next request: a line for the redirect
  // would come before the line of the request after it.
  RawConnection connection(server.port());
  connection.send(getRequest("/md5"));
  EXPECT_EQ(connection.read().status, 301);
  connection.send("DELETE /nothing HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(connection.read().status, 404);
  const auto lines = server.waitForAccessLog(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("[WAYGATE] ")) << lines[0];
  EXPECT_NE(lines[0].find("| 200 |"), std::string::npos) << lines[0];
  // The proxy on loopback appended 10.0.0.1, the address it got the request from.
  EXPECT_NE(lines[0].find("|        10.0.0.1 | GET      \"/md5/?a=1\"\n"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("| 404 |"), std::string::npos);
  EXPECT_NE(lines[1].find("|       127.0.0.1 | DELETE   \"/nothing\"\n"), std::string::npos)
      << lines[1];
}

TEST_F(ServerTest, PipelinedRequestsAreAnsweredInOrderOnOneConnection) {
  RawConnection connection(server.port());
  // All three requests go out in one send before any answer is read. The middle one is a redirect,
  // to show that an answer not made by a handler keeps its place in the queue too.
  connection.send(getRequest("/api/proxy/first") + getRequest("/md5") +
                  getRequest("/api/proxy/third"));
  EXPECT_EQ(connection.read().body, "param=/first");
  EXPECT_EQ(connection.read().status, 301);
  EXPECT_EQ(connection.read().body, "param=/third");
  connection.send(getRequest("/md5/"));
  EXPECT_EQ(connection.read().status, 200);
}

TEST_F(ServerTest, EachRequestOnAConnectionStartsClean) {
  RawConnection connection(server.port());
  // The target is a full URL, so the scheme comes from it, while the expected host is that of the
  // Host field, `first`, and not `long.example`. The handler never reads the 5 body bytes, so they
  // must also be skipped before the next request.
  connection.send(
      "GET http://long.example/describe/a%2Flonger/path?x=1&y=2 HTTP/1.1\r\nHost: first\r\n"
      "X-One: 1\r\nX-Two: 2\r\nX-Two: 3\r\nContent-Length: 5\r\n\r\nhello");
  EXPECT_EQ(connection.read().body,
            "method=GET\ntarget=http://long.example/describe/a%2Flonger/path?x=1&y=2\n"
            "scheme=http\npath=/describe/a/longer/path\nquery=x=1&y=2\nversion=11\nhost=first\n"
            "body=true\nX-One: 1\nX-Two: 2\nX-Two: 3\nContent-Length: 5\n");
  // Shorter in every text, without scheme, query, host, fields or body.
  connection.send("GET /describe/b HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  // The keep-alive field is what holds this HTTP/1.0 connection open for the third request.
  EXPECT_EQ(connection.read().body,
            "method=GET\ntarget=/describe/b\nscheme=\npath=/describe/b\nquery=\nversion=10\n"
            "host=\nbody=false\nConnection: keep-alive\n");
  connection.send(getRequest("/describe/c?q"));
  EXPECT_EQ(connection.read().body,
            "method=GET\ntarget=/describe/c?q\nscheme=\npath=/describe/c\nquery=q\nversion=11\n"
            "host=test\nbody=false\n");
}

TEST_F(ServerTest, StreamedBodiesAreChunkedForHttp11AndCloseDelimitedForHttp10) {
  auto chunked = rawExchange(server.port(), getRequest("/stream"));
  EXPECT_TRUE(chunked.chunked);
  EXPECT_TRUE(chunked.complete);
  EXPECT_EQ(chunked.body, "chunk0;chunk1;chunk2;");

  // HTTP/1.0 has no chunked coding, so only the close marks the end of the body. The text must
  // follow the blank line directly, with no chunk sizes in between.
  RawConnection old(server.port());
  old.send("GET /stream HTTP/1.0\r\n\r\n");
  std::string raw = old.readUntilClose();
  EXPECT_EQ(raw.find("Transfer-Encoding"), std::string::npos) << raw;
  EXPECT_TRUE(raw.ends_with("\r\n\r\nchunk0;chunk1;chunk2;")) << raw;
}

TEST_F(ServerTest, BodyShortOfItsDeclaredLengthClosesTheConnection) {
  RawConnection connection(server.port());
  connection.send(getRequest("/short"));
  auto response = connection.read();
  EXPECT_EQ(response.headers.get("Content-Length"), "10");
  // Five of the ten promised bytes are missing when the connection ends. Were it kept open, the
  // client would take the first bytes of the next answer for the rest of this body.
  EXPECT_FALSE(response.complete);
  EXPECT_EQ(response.body, "12345");
}

TEST_F(ServerTest, StatusAndHeadersFreezeAtTheFirstBodyWrite) {
  auto response = rawExchange(server.port(), getRequest("/late-status"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "body first");
  EXPECT_FALSE(response.headers.contains("X-Late"));
}

TEST_F(ServerTest, RequestBodyIsStreamedToTheHandlerAndContinueIsSent) {
  std::string payload;
  // Counting numbers make the 3 MiB differ from place to place, so a lost, repeated or swapped
  // piece shows up in the comparison. A run of one letter would hide a swap.
  for (int i = 0; payload.size() < 3 * 1024 * 1024; ++i) {
    payload += std::to_string(i) + ",";
  }
  RawConnection connection(server.port());
  connection.send("GET /echo HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: " +
                  std::to_string(payload.size()) + "\r\n\r\n");
  // No body byte has been sent yet, so the 100 must come on the strength of the head alone.
  auto interim = connection.read();
  EXPECT_EQ(interim.status, 100);
  // The payload is written on a second thread so that the echo can be read meanwhile. If the
  // client sent everything before reading, both directions could fill their socket buffers and
  // each side would wait for the other.
  std::thread writer(
      [&] { boost::asio::write(connection.socket(), boost::asio::buffer(payload)); });
  auto echoed = connection.read();
  writer.join();
  EXPECT_EQ(echoed.status, 200);
  EXPECT_TRUE(echoed.complete);
  EXPECT_EQ(echoed.body, payload);

  // Chunked request bodies too, and the connection stays usable.
  connection.send(
      "GET /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n "
      "world\r\n0\r\n\r\n");
  EXPECT_EQ(connection.read().body, "hello world");
}

TEST_F(ServerTest, UnreadRequestBodyIsDrainedSoTheNextRequestStillParses) {
  RawConnection connection(server.port());
  // The health handler does not read its body. Were the 11 bytes left in place, the next request
  // line would begin with `hello worldGET`.
  connection.send("GET /md5/ HTTP/1.1\r\nHost: t\r\nContent-Length: 11\r\n\r\nhello world" +
                  getRequest("/api/proxy/next"));
  EXPECT_EQ(connection.read().status, 200);
  EXPECT_EQ(connection.read().body, "param=/next");
}

TEST_F(ServerTest, FailingHandlerGets500AndTheServerGoesOn) {
  auto response =
      rawExchange(server.port(), getRequest("/throw", "Authorization: Bearer secret-token\r\n"));
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body, "");
  auto errors = server.errorLog();
  ASSERT_EQ(errors.size(), 1u);
  // The entry is set in red by a terminal escape and must end with the reset, or whatever is
  // printed after it would be red as well.
  EXPECT_TRUE(errors[0].starts_with("\n\n\x1b[31m")) << errors[0];
  EXPECT_NE(errors[0].find("[Recovery]"), std::string::npos);
  EXPECT_NE(errors[0].find("handler blew up"), std::string::npos);
  // The request is logged with its fields, but the value of Authorization is replaced by `*`. The
  // token must not appear anywhere in the entry.
  EXPECT_NE(errors[0].find("Authorization: *\r\n"), std::string::npos);
  EXPECT_EQ(errors[0].find("secret-token"), std::string::npos);
  EXPECT_TRUE(errors[0].ends_with("\x1b[0m\n"));
  EXPECT_EQ(rawExchange(server.port(), getRequest("/md5/")).status, 200);
  // Two lines are awaited because the health request is logged too. The first belongs to the
  // request that threw: a failed handler still gets its access line, with status 500.
  auto lines = server.waitForAccessLog(2);
  EXPECT_NE(lines[0].find("| 500 |"), std::string::npos);
}

TEST_F(ServerTest, FailureAfterTheHeadWasSentCutsTheResponseShort) {
  RawConnection connection(server.port());
  connection.send(getRequest("/throw-late"));
  auto response = connection.read();
  // The 200 went out with the first write and cannot be taken back. The client learns of the
  // failure only because the body ends without its closing chunk, which is what `complete` being
  // false shows.
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "partial");
  EXPECT_FALSE(response.complete);
}

TEST_F(ServerTest, BrokenClientConnectionIsReportedInShortForm) {
  RawConnection connection(server.port());
  connection.send(getRequest("/broken"));
  // What was received is not checked, only that the connection ends.
  connection.readUntilClose();
  auto lines = server.waitForAccessLog(1);
  ASSERT_EQ(lines.size(), 1u);
  // The error is added to the access log entry on a line of its own. The error log keeps just the
  // request, without the `[Recovery]` report that other exceptions get.
  EXPECT_NE(lines[0].find("\nError #01: "), std::string::npos) << lines[0];
  auto errors = server.errorLog();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].find("[Recovery]"), std::string::npos);
  EXPECT_NE(errors[0].find("GET /broken HTTP/1.1"), std::string::npos);
}

TEST_F(ServerTest, MalformedRequestsGet400AndTheConnectionCloses) {
  // Each request breaks a different part: no request line at all, an escape that is not
  // hexadecimal, a field without a colon, and a target that is neither a path starting with a
  // slash nor a full URL.
  for (std::string bad :
       {std::string("GARBAGE\r\n\r\n"), std::string("GET /a%zz HTTP/1.1\r\nHost: t\r\n\r\n"),
        std::string("GET / HTTP/1.1\r\nBad Header\r\n\r\n"),
        std::string("GET relative HTTP/1.1\r\nHost: t\r\n\r\n")}) {
    RawConnection connection(server.port());
    connection.send(bad);
    auto response = connection.read();
    EXPECT_EQ(response.status, 400) << bad;
    EXPECT_EQ(response.body, "400 Bad Request");
    // After a head that cannot be parsed there is no telling where the next request would start,
    // so the connection cannot be reused.
    EXPECT_TRUE(connection.closedByPeer()) << bad;
  }
}

TEST_F(ServerTest, OversizedHeadIsRefusedWithoutHarmingOtherConnections) {
  RawConnection idle(server.port());
  RawConnection big(server.port());
  big.send("GET / HTTP/1.1\r\nHost: t\r\nX-Big: " + std::string(128 * 1024, 'a') + "\r\n\r\n");
  // Still sending after the refusal: the server must not reset the connection under the client.
  ASSERT_TRUE(testing::readableWithin(big.socket(), std::chrono::seconds(5)));
  // The wait above ensures the refusal has arrived before this is sent. Closing a socket with
  // unread input can make TCP send a reset, which may discard the 431 before the client has read
  // it.
  big.send(std::string(64 * 1024, 'b'));
  auto refused = big.read();
  EXPECT_EQ(refused.status, 431);
  EXPECT_TRUE(big.closedByPeer());
  idle.send(getRequest("/md5/"));
  EXPECT_EQ(idle.read().status, 200);
}

TEST_F(ServerTest, ClientsThatGoAwayAtAnyPointLeaveNothingBehind) {
  {
    RawConnection warmUp(server.port());  // lazily opened descriptors, then a clean close
    warmUp.send(getRequest("/md5/", "Connection: close\r\n"));
    EXPECT_EQ(warmUp.read().status, 200);
    EXPECT_TRUE(warmUp.closedByPeer());
  }
  // The baseline is taken after the warm-up, or descriptors that are opened once and kept would be
  // counted as leaks.
  const size_t before = testing::stableDescriptors();  // the server has closed its end too
  {
    std::vector<std::unique_ptr<RawConnection>> clients;
    for (int i = 0; i < 60; ++i) {
      auto client = std::make_unique<RawConnection>(server.port());
      // Sixty clients over four kinds make fifteen of each.
      switch (i % 4) {
        case 0:
          break;  // connects and says nothing
        case 1:
          client->send("GET /md5/ HT");
          break;  // half a request line
        case 2:
          // Sends 3 of the 100 declared body bytes, so the client leaves while the rest of the
          // body is still due.
          client->send("GET /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\nabc");
          break;
        case 3:
          client->send(getRequest("/stream"));
          break;  // leaves before reading
      }
      // Keeping the clients in the vector holds all sixty connections open together. They are then
      // dropped in one go at the end of the block.
      clients.push_back(std::move(client));
    }
  }
  // The count must return to exactly the baseline: one connection still held by the server would
  // make it higher.
  EXPECT_EQ(testing::settledDescriptors(before), before);
  EXPECT_EQ(rawExchange(server.port(), getRequest("/md5/")).status, 200);
}

}  // namespace
}  // namespace waygate::http
