#include "client/response_parser.hpp"

#include <gtest/gtest.h>

#include <boost/asio/buffer.hpp>
#include <string>

namespace waygate::client {
namespace {

namespace beast = boost::beast;

// What parsing an answer gave: the head, the body, and whether (or how) it ended.
struct Parsed {
  int status = 0;
  std::string statusText;
  std::string headers;  // "Name=value;" in order
  std::string body;
  std::string error;
  bool ended = false;
  bool reusable = false;
};

void feed(beast::flat_buffer& buffer, std::string_view bytes) {
  auto space = buffer.prepare(bytes.size());
  boost::asio::buffer_copy(space, boost::asio::buffer(bytes));
  buffer.commit(bytes.size());
}

// Feeds `answer` in two pieces split at `split`, then ends the connection when `eof`.
Parsed parse(std::string_view answer, std::size_t split, bool eof = true,
             ResponseParser::Limits limits = {}) {
  Parsed parsed;
  ResponseParser parser(limits);
  beast::flat_buffer buffer;
  const std::string_view pieces[] = {answer.substr(0, split), answer.substr(split)};
  for (std::string_view piece : pieces) {
    feed(buffer, piece);
    while (true) {
      auto event = parser.advance(buffer);
      if (!event) {
        parsed.error = event.error();
        return parsed;
      }
      if (*event == ResponseParser::Event::needMore) {
        break;
      }
      if (*event == ResponseParser::Event::body) {
        parsed.body.append(parser.piece());
      }
      if (*event == ResponseParser::Event::end) {
        parsed.ended = true;
        break;
      }
    }
  }
  if (!parsed.ended && eof) {
    auto end = parser.finish();
    parsed.ended = end.ok();
    parsed.error = end ? "" : end.error();
  }
  if (parser.headDone()) {
    parsed.status = parser.head().status;
    parsed.statusText = parser.head().statusText;
    for (const auto& entry : parser.head().headers) {
      for (std::string_view value : entry.values) {
        parsed.headers.append(entry.name).append("=").append(value).append(";");
      }
    }
  }
  parsed.reusable = parser.reusable();
  return parsed;
}

struct AnswerCase {
  const char* name;
  const char* answer;
  const char* headers;
  const char* body;
  const char* error;  // "" when the answer parses
  bool reusable;

  friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class Answers : public testing::TestWithParam<AnswerCase> {};

// However the bytes are split between reads, the answer reads the same.
TEST_P(Answers, ReadTheSameAtEverySplit) {
  const AnswerCase& c = GetParam();
  const std::string_view answer = c.answer;
  for (std::size_t split = 0; split <= answer.size(); ++split) {
    SCOPED_TRACE(split);
    const Parsed parsed = parse(answer, split);
    EXPECT_EQ(parsed.error, c.error);
    if (*c.error != '\0') {
      continue;
    }
    EXPECT_EQ(parsed.headers, c.headers);
    EXPECT_EQ(parsed.body, c.body);
    EXPECT_TRUE(parsed.ended);
    EXPECT_EQ(parsed.reusable, c.reusable);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Answers,
    testing::Values(
        AnswerCase{"Length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-A: 1\r\n\r\nhello",
                   "Content-Length=5;X-A=1;", "hello", "", true},
        AnswerCase{
            "Chunked",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2;x=y\r\nlo\r\n"
            "0\r\nTrailer: t\r\n\r\n",
            "Transfer-Encoding=chunked;", "hello", "", true},
        AnswerCase{"ToTheClose", "HTTP/1.1 200 OK\r\n\r\nhello", "", "hello", "", false},
        AnswerCase{"ConnectionClose",
                   "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nhi",
                   "Connection=close;Content-Length=2;", "hi", "", false},
        AnswerCase{"OldVersion", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhi",
                   "Content-Length=2;", "hi", "", false},
        AnswerCase{"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", "", "", "", true},
        AnswerCase{"EqualLengthsOnce",
                   "HTTP/1.1 200 OK\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\nhi",
                   "Content-Length=2;", "hi", "", true},
        AnswerCase{"ChunkedWinsAndTheLengthGoes",
                   "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nX-Mid: m\r\nTransfer-Encoding: "
                   "gzip, chunked\r\nContent-Length: 98\r\n\r\n2\r\nhi\r\n0\r\n\r\n",
                   "X-Mid=m;Transfer-Encoding=gzip, chunked;", "hi", "", false},
        AnswerCase{"ConflictingLengths",
                   "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nhi", "", "",
                   "http: message cannot contain multiple Content-Length headers", false},
        AnswerCase{"NotHttp", "this is not HTTP\r\n\r\n", "", "",
                   "malformed HTTP response \"this is not HTTP\"", false},
        AnswerCase{"BadChunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "",
                   "", "malformed chunked encoding", false},
        AnswerCase{"ShortBody", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", "", "",
                   "unexpected EOF", false}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST(ResponseParser, NothingAtAllIsEofAndAHeadCutShortIsUnexpected) {
  EXPECT_EQ(parse("", 0).error, "EOF");
  EXPECT_EQ(parse("HTTP/1.1 200 OK\r\nX-A:", 5).error, "unexpected EOF");
}

TEST(ResponseParser, HeadsAreBoundedInBytesAndFields) {
  std::string many = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < 50; ++i) {
    many += "X-F: v\r\n";
  }
  many += "Content-Length: 0\r\n\r\n";
  EXPECT_EQ(parse(many, many.size(), true, {4096, 40}).error,
            "net/http: server response headers exceeded 40 fields; aborted");
  EXPECT_EQ(parse(many, many.size(), true, {4096, 100}).error, "");
  EXPECT_EQ(parse(many, 100, false, {200, 100}).error,
            "net/http: server response headers exceeded 200 bytes; aborted");
}

TEST(ResponseParser, ChunkLinesAndTrailersAreBounded) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string endless(8 * 1024, 'a');
  std::string manyTrailers;
  while (manyTrailers.size() < 8 * 1024) {
    manyTrailers += "X-T: 1\r\n";
  }
  const std::string tooLong[] = {
      "1;a=" + endless,
      "1;" + std::string(5000, 'e') + "\r\nx\r\n0\r\n\r\n",  // the whole line at once
      "1\r\nx\r\n0\r\nX-T: " + endless,
      "0\r\n" + manyTrailers,
      std::string(8 * 1024, '0'),
  };
  for (const std::string& body : tooLong) {
    EXPECT_EQ(parse(head + body, head.size(), /*eof=*/false).error, "malformed chunked encoding")
        << body.substr(0, 20);
  }
  // Extensions and trailers within the bound, arriving in pieces, still read.
  const std::string within = head + "5;" + std::string(3000, 'e') +
                             "\r\nhello\r\n0\r\nX-T: " + std::string(3000, 't') + "\r\n\r\n";
  for (std::size_t split : {head.size() + 100, within.size() - 100}) {
    auto parsed = parse(within, split);
    EXPECT_EQ(parsed.error, "") << split;
    EXPECT_EQ(parsed.body, "hello");
  }
}

TEST(ResponseParser, TheAnswerToHeadHasNoBody) {
  ResponseParser parser({}, /*toHead=*/true);
  beast::flat_buffer buffer;
  feed(buffer, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
  auto event = parser.advance(buffer);
  ASSERT_TRUE(event.ok());
  EXPECT_EQ(*event, ResponseParser::Event::head);
  EXPECT_TRUE(parser.done());
  EXPECT_TRUE(parser.reusable());
}

}  // namespace
}  // namespace waygate::client
