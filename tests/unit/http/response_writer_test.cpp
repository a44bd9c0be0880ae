// The bytes an answer puts on the wire, for each way a handler writes it, without a socket: the
// writer's sink is a Beast test stream whose other end holds everything sent.
#include "http/response_writer.hpp"

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <functional>

#include "fakes/run_awaitable.hpp"

namespace waygate::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;

// Passes the writer's output to the test stream and reports a fixed stopping state. It keeps only
// a reference, so the stream must outlive the sink; answer() declares them in that order.
class StreamSink : public ByteSink {
 public:
  StreamSink(beast::test::stream& stream, bool stopping) : stream_(stream), stopping_(stopping) {}

  asio::awaitable<boost::system::error_code> write(
      std::span<const asio::const_buffer> buffers) override {
    // as_tuple turns a failed write into a returned error code instead of an exception, so the
    // writer under test sees the failure as the value of write().
    auto [ec, n] =
        co_await asio::async_write(stream_, buffers, asio::as_tuple(asio::use_awaitable));
    co_return ec;
  }
  bool stopping() const override { return stopping_; }

 private:
  beast::test::stream& stream_;
  bool stopping_;
};

using Script = std::function<asio::awaitable<void>(ResponseWriter&)>;

// Runs the handler and then finish() in one coroutine, as finish() has to come after everything
// the script writes. Both arguments are references, so the caller must keep them alive until the
// coroutine has completed.
asio::awaitable<bool> respond(const Script& script, ResponseWriter& writer) {
  co_await script(writer);
  co_return co_await writer.finish();
}

struct Sent {
  std::string bytes;
  bool finished = false;  // finish() reported success
  bool reusable = false;
};

// One below the largest value because answer() adds 1 to it; SIZE_MAX itself would wrap to 0 and
// the count would no longer mean "never fail".
constexpr std::size_t kEveryWrite = SIZE_MAX - 1;

// The answer `script` writes; the writes after the first `writesThatSucceed` fail.
Sent answer(const Script& script, ResponseWriter::RequestTraits request, bool stopping = false,
            std::size_t writesThatSucceed = kEveryWrite) {
  asio::io_context io;
  // With writesThatSucceed at 0 the count is 1 and the very first write fails; with 1 the first
  // goes through and the second fails.
  beast::test::fail_count failures(writesThatSucceed + 1);  // the count of the first to fail
  beast::test::stream local(io, failures);
  beast::test::stream remote(io);
  local.connect(remote);
  StreamSink sink(local, stopping);
  ResponseWriter writer(sink, request);
  Sent sent;
  sent.finished = fakes::runAwaitable(io, respond(script, writer));
  sent.reusable = writer.reusable();
  // Copied into a string because str() gives a view of the remote stream's buffer, which is gone
  // once this function returns.
  sent.bytes = std::string(remote.str());
  return sent;
}

// The Date line's value changes with the clock: it becomes "*".
std::string withFixedDate(std::string bytes) {
  const std::string_view field = "\r\nDate: ";
  const auto at = bytes.find(field);
  // An answer whose first write fails has no bytes and so no Date line; it is passed through
  // unchanged.
  if (at == std::string::npos) {
    return bytes;
  }
  // Only the text between "Date: " and the next line end is replaced, so the position of the
  // header and the bytes around it are still compared exactly.
  const auto value = at + field.size();
  return bytes.replace(value, bytes.find("\r\n", value) - value, "*");
}

// Nothing is sent while the script runs, so the whole size is known at finish() and the head can
// carry Content-Length: 5.
asio::awaitable<void> buffered(ResponseWriter& writer) {
  writer.buffer("hello");
  co_return;
}

// No length is declared before the first write, so the framing depends on the client: chunks for
// HTTP/1.1, and for HTTP/1.0 a plain body ended by closing the connection, even when keep-alive
// was asked for.
asio::awaitable<void> streamed(ResponseWriter& writer) {
  co_await writer.write("ab");
  co_await writer.write("cd");
}

// A length set before the first write replaces chunking, which also lets an HTTP/1.0 connection
// stay open after a streamed body.
asio::awaitable<void> declaredLength(ResponseWriter& writer) {
  writer.setHeader("Content-Length", "4");
  co_await writer.write("ab");
  co_await writer.write("cd");
}

// The body is cut at the declared length: of "abcd" only "abc" goes out. The client gets exactly
// the 3 bytes it was promised, so the connection can still be reused.
asio::awaitable<void> pastDeclaredLength(ResponseWriter& writer) {
  writer.setHeader("Content-Length", "3");
  co_await writer.write("abcd");
}

// Only 5 of the 10 promised bytes are written. The connection must not be reused, or the client
// would take the start of the next answer for the missing 5 bytes.
asio::awaitable<void> shortBody(ResponseWriter& writer) {
  writer.setHeader("Content-Length", "10");
  co_await writer.write("12345");
}

// A 204 has no body, so the buffered text is discarded and no Content-Length is sent.
asio::awaitable<void> noContent(ResponseWriter& writer) {
  writer.writeHeader(204);
  writer.buffer("dropped");
  co_return;
}

// Shows that a 304 gets neither a body nor a Content-Length, and that header names go out in
// canonical form: "ETag" is sent as "Etag".
asio::awaitable<void> notModified(ResponseWriter& writer) {
  writer.setHeader("ETag", "\"v1\"");
  writer.writeHeader(304);
  co_return;
}

// A status with no reason phrase of its own, as an upstream may answer with.
asio::awaitable<void> unnamedStatus(ResponseWriter& writer) {
  writer.writeHeader(299);
  writer.buffer("x");
  co_return;
}

// After abort() the final "0" chunk is left out, which is how a client can tell a broken answer
// from a complete one.
asio::awaitable<void> abortedStream(ResponseWriter& writer) {
  co_await writer.write("ab");
  writer.abort();
}

// With a declared length the break shows as a body of 2 bytes instead of 10, followed by the end
// of the connection.
asio::awaitable<void> abortedLength(ResponseWriter& writer) {
  writer.setHeader("Content-Length", "10");
  co_await writer.write("ab");
  writer.abort();
}

// The CR and the LF in the value each become a space, so it stays on one header line. The name
// with a space and the handler's own Transfer-Encoding are dropped, as framing belongs to the
// writer. Connection: close is honoured: it is sent, and reuse is off.
asio::awaitable<void> hostileHeaders(ResponseWriter& writer) {
  writer.setHeader("X-Note", "a\r\nSet-Cookie: x=1");
  writer.setHeader("Bad Name", "v");
  writer.setHeader("Transfer-Encoding", "gzip");
  writer.setHeader("Connection", "close");
  writer.buffer("ok");
  co_return;
}

// The first body bytes settle the head, even if they are only buffered: the later 500 and X-Late
// have no effect and the answer stays a 200.
asio::awaitable<void> statusAfterBody(ResponseWriter& writer) {
  writer.buffer("x");
  writer.writeHeader(500);
  writer.setHeader("X-Late", "1");
  co_return;
}

FieldList fieldsOf(std::initializer_list<FieldList::Field> fields) {
  FieldList list;
  for (const auto& field : fields) {
    list.add(field.name, field.value);
  }
  return list;
}

asio::awaitable<void> relayedLength(ResponseWriter& writer) {
  writer.relay(fieldsOf(
      {{"server", "up"}, {"Content-Length", "4"}, {"Date", "Mon, 01 Jan 2024 00:00:00 GMT"}}));
  co_await writer.write("ab");
  co_await writer.write("cd");
}

asio::awaitable<void> relayedLengthThatIsNoNumber(ResponseWriter& writer) {
  writer.relay(fieldsOf({{"Content-Length", "4x"}, {"X-A", "1"}}));
  co_await writer.write("ab");
  co_await writer.write("cd");
}

asio::awaitable<void> relayedAndSet(ResponseWriter& writer) {
  writer.relay(fieldsOf({{"X-A", "up"}, {"Content-Type", "text/up"}, {"x-a", "up again"}}));
  writer.setHeader("X-A", "own");
  writer.buffer("hi");
  co_return;
}

asio::awaitable<void> relayedConnectionFields(ResponseWriter& writer) {
  writer.relay(fieldsOf({{"Connection", "close"}, {"Transfer-Encoding", "chunked"}, {"X-B", "1"}}));
  writer.buffer("ok");
  co_return;
}

asio::awaitable<void> relayedAfterTheBody(ResponseWriter& writer) {
  writer.buffer("x");
  writer.relay(fieldsOf({{"X-Late", "1"}}));
  co_return;
}

struct WriterCase {
  const char* name;
  Script script;
  ResponseWriter::RequestTraits request;
  bool stopping;
  std::string bytes;  // with the Date value as "*"
  bool reusable;
};

// The values are the HTTP version as 11 or 10, whether the client wants to keep the connection,
// and whether the request is a HEAD.
constexpr ResponseWriter::RequestTraits kGet11{11, true, false};
constexpr ResponseWriter::RequestTraits kGet10{10, false, false};
constexpr ResponseWriter::RequestTraits kGet10KeepAlive{10, true, false};
constexpr ResponseWriter::RequestTraits kHead11{11, true, true};

TEST(ResponseWriter, PutsExactlyTheAnswersFramingOnTheWire) {
  const WriterCase cases[] = {
      {"buffered 1.1", buffered, kGet11, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nDate: *\r\n\r\nhello", true},
      {"buffered 1.0", buffered, kGet10, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nDate: *\r\nConnection: close\r\n\r\nhello", false},
      {"buffered 1.0 keep-alive", buffered, kGet10KeepAlive, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nDate: *\r\nConnection: keep-alive\r\n\r\nhello",
       true},
      {"streamed 1.1", streamed, kGet11, false,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nDate: *\r\n\r\n"
       "2\r\nab\r\n2\r\ncd\r\n0\r\n\r\n",
       true},
      {"streamed 1.0", streamed, kGet10KeepAlive, false,
       "HTTP/1.1 200 OK\r\nDate: *\r\nConnection: close\r\n\r\nabcd", false},
      {"declared length", declaredLength, kGet11, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nDate: *\r\n\r\nabcd", true},
      {"declared length 1.0", declaredLength, kGet10KeepAlive, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nDate: *\r\nConnection: keep-alive\r\n\r\nabcd",
       true},
      {"past the declared length", pastDeclaredLength, kGet11, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nDate: *\r\n\r\nabc", true},
      {"short body", shortBody, kGet11, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nDate: *\r\n\r\n12345", false},
      {"HEAD buffered", buffered, kHead11, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nDate: *\r\n\r\n", true},
      {"HEAD streamed", streamed, kHead11, false,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nDate: *\r\n\r\n", true},
      {"204", noContent, kGet11, false, "HTTP/1.1 204 No Content\r\nDate: *\r\n\r\n", true},
      {"304", notModified, kGet11, false,
       "HTTP/1.1 304 Not Modified\r\nEtag: \"v1\"\r\nDate: *\r\n\r\n", true},
      {"status without a reason phrase", unnamedStatus, kGet11, false,
       "HTTP/1.1 299 status code 299\r\nContent-Length: 1\r\nDate: *\r\n\r\nx", true},
      {"abort after the head, chunked", abortedStream, kGet11, false,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nDate: *\r\n\r\n2\r\nab\r\n", false},
      {"abort after the head, declared length", abortedLength, kGet11, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nDate: *\r\n\r\nab", false},
      {"server stopping", buffered, kGet11, true,
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nDate: *\r\nConnection: close\r\n\r\nhello", false},
      {"hostile headers", hostileHeaders, kGet11, false,
       "HTTP/1.1 200 OK\r\nX-Note: a  Set-Cookie: x=1\r\nContent-Length: 2\r\nDate: *\r\n"
       "Connection: close\r\n\r\nok",
       false},
      {"status after the body", statusAfterBody, kGet11, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nDate: *\r\n\r\nx", true},
      {"relayed fields with a length and a date", relayedLength, kGet11, false,
       "HTTP/1.1 200 OK\r\nServer: up\r\nContent-Length: 4\r\nDate: *\r\n\r\nabcd", true},
      {"relayed length that is no number", relayedLengthThatIsNoNumber, kGet11, false,
       "HTTP/1.1 200 OK\r\nX-A: 1\r\nTransfer-Encoding: chunked\r\nDate: *\r\n\r\n"
       "2\r\nab\r\n2\r\ncd\r\n0\r\n\r\n",
       true},
      {"a header set on the writer replaces relayed fields", relayedAndSet, kGet11, false,
       "HTTP/1.1 200 OK\r\nContent-Type: text/up\r\nX-A: own\r\nContent-Length: 2\r\n"
       "Date: *\r\n\r\nhi",
       true},
      {"relayed connection fields", relayedConnectionFields, kGet11, false,
       "HTTP/1.1 200 OK\r\nX-B: 1\r\nContent-Length: 2\r\nDate: *\r\nConnection: close\r\n\r\nok",
       false},
      {"relayed after the body", relayedAfterTheBody, kGet11, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nDate: *\r\n\r\nx", true},
  };
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Sent sent = answer(c.script, c.request, c.stopping);
    EXPECT_EQ(withFixedDate(sent.bytes), c.bytes);
    EXPECT_NE(sent.bytes.find("\r\nDate: "), std::string::npos);
    EXPECT_TRUE(sent.finished);
    EXPECT_EQ(sent.reusable, c.reusable);
  }
}

// After a write fails nothing more goes out (no final chunk), and the connection is not reused.
TEST(ResponseWriter, AFailedWriteEndsTheAnswerAndTheConnection) {
  // The rows with one successful write expect the head and "ab" together, so the head must travel
  // in the same write as the first piece of the body.
  const struct {
    const char* name;
    Script script;
    std::size_t writesThatSucceed;
    std::string bytes;
  } cases[] = {
      {"buffered", buffered, 0, ""},
      {"streamed, at once", streamed, 0, ""},
      {"streamed, after a piece", streamed, 1,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nDate: *\r\n\r\n2\r\nab\r\n"},
      {"declared length, after a piece", declaredLength, 1,
       "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nDate: *\r\n\r\nab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Sent sent = answer(c.script, kGet11, /*stopping=*/false, c.writesThatSucceed);
    EXPECT_EQ(withFixedDate(sent.bytes), c.bytes);
    EXPECT_FALSE(sent.finished);
    EXPECT_FALSE(sent.reusable);
  }
}

}  // namespace
}  // namespace waygate::http
