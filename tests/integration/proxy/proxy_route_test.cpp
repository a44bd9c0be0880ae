// The web proxy end to end: the real server and client against fake upstreams on loopback.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <thread>

#include "fakes/content_encoding.hpp"
#include "fakes/fake_http.hpp"
#include "support/raw_http.hpp"
#include "support/service_fixture.hpp"

namespace waygate::proxy {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using testing::getRequest;
using testing::RawConnection;
using testing::rawExchange;

// What a browser's encodeURIComponent makes of a URL.
std::string encodeUriComponent(std::string_view text) {
  static constexpr std::string_view kKeep = "-_.!~*'()";
  std::string out;
  // Taken as unsigned because isalnum is undefined for negative values, which bytes of UTF-8 text
  // would have where char is signed.
  for (unsigned char c : text) {
    if (std::isalnum(c) || kKeep.find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

// Gives each test its own running service and its own fake origin, so routes and recorded requests
// do not carry over from one test to the next.
class ProxyRoute : public ::testing::Test {
 protected:
  ProxyRoute() {
    // Answers paths for which a test has set no route. Echoing the request target lets a test read
    // from the body which path and query the service really asked for.
    origin.fallback([](const FakeRequest& request) {
      return FakeResponse::text(200, "origin saw " + request.target);
    });
  }

  // `target` is sent as written, so callers do the escaping. `headers` holds whole header lines,
  // each with its own CRLF, as in "Range: bytes=0-\r\n".
  testing::RawResponse get(const std::string& target, const std::string& headers = "") {
    return rawExchange(fixture.port(), getRequest(target, headers));
  }

  testing::ServiceFixture fixture;
  fakes::FakeHttpServer origin;
};

TEST_F(ProxyRoute, EntryPageIsServedAsHtml) {
  // The page belongs to the path without a trailing slash. "/api/proxy/" is a request with an
  // empty target instead, which the next test expects to fail.
  auto page = get("/api/proxy");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.headers.get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("id=\"urlForm\""), std::string::npos);
  EXPECT_NE(page.body.find("encodeURIComponent"), std::string::npos);
}

TEST_F(ProxyRoute, TargetsAreDecodedAndDispatched) {
  const std::string url = origin.url("/a");
  struct Case {
    std::string path;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"/api/proxy/" + encodeUriComponent(url + "?b=1"), 200, "origin saw /a?b=1"},
      {"/api/proxy/" + url + "?b=1", 200, "origin saw /a?b=1"},
      {"/api/proxy/" + encodeUriComponent(url) + "?b=1&c=%20", 200, "origin saw /a?b=1&c=%20"},
      {"/api/proxy/m3u8/" + url, 200, "origin saw /a"},
      // As a reverse proxy that merges slashes hands them on.
      {"/api/proxy/http:/" + url.substr(7) + "?b=1", 200, "origin saw /a?b=1"},
      {"/api/proxy/m3u8/http:/" + url.substr(7), 200, "origin saw /a"},
      {"/api/proxy/%25zz", 400, R"({"error":"invalid URL escape \"%zz\""})"},
      {"/api/proxy/M3U8/x", 500, R"({"error":"parse \"://M3U8/x\": missing protocol scheme"})"},
      {"/api/proxy/", 500, R"({"error":"parse \"://\": missing protocol scheme"})"},
      {"/api/proxy/example.org/x", 500,
       R"({"error":"parse \"://example.org/x\": missing protocol scheme"})"},
      {"/api/proxy/ftp://example.org/f", 500,
       R"({"error":"parse \"://ftp://example.org/f\": missing protocol scheme"})"},
      {"/api/proxy/HTTP://example.org/", 500,
       R"({"error":"parse \"://HTTP://example.org/\": missing protocol scheme"})"},
      // A host whose escape stands for a NUL would be dialled as "localhost".
      {"/api/proxy/http://localhost%252500.victim.example:" + std::to_string(origin.port()) + "/x",
       500,
       R"({"error":"parse \"http://localhost%00.victim.example:)" + std::to_string(origin.port()) +
           R"(/x\": invalid URL escape \"%00\""})"},
  };
  for (const Case& c : cases) {
    auto response = get(c.path);
    EXPECT_EQ(response.status, c.status) << c.path;
    EXPECT_EQ(response.body, c.body) << c.path;
    // Errors are made by the service itself and are JSON; for a 200 the type is the origin's own.
    if (c.status != 200) {
      EXPECT_EQ(response.headers.get("Content-Type"), "application/json; charset=utf-8");
    }
  }
}

TEST_F(ProxyRoute, StatusHeadersAndBodyAreRelayedWithOpenCorsAndNoStore) {
  origin.route("/missing", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(404, "no such thing");
    // The headers fall into three groups: Cache-Control and Access-Control-Allow-Origin must be
    // replaced by the service's values, Keep-Alive concerns the upstream connection alone and must
    // vanish, and the rest must get through.
    response.headers = {
        {"Content-Type", "text/plain"},  // replaces the default one
        {"Cache-Control", "max-age=60"}, {"Access-Control-Allow-Origin", "https://one.example"},
        {"Set-Cookie", "a=1; Path=/"},   {"Set-Cookie", "b=2; Path=/"},
        {"Keep-Alive", "timeout=5"},     {"X-Upstream", "yes"}};
    return response;
  });
  auto response = get("/api/proxy/" + origin.url("/missing"));
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(response.body, "no such thing");
  EXPECT_EQ(response.headers.get("Cache-Control"), "no-store");
  EXPECT_EQ(response.headers.get("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(response.headers.get("Access-Control-Allow-Methods"), "GET, POST, PUT, DELETE");
  EXPECT_EQ(response.headers.get("Access-Control-Allow-Headers"), "*");
  // Asserted, because the next check dereferences the pointer.
  ASSERT_NE(response.headers.values("Set-Cookie"), nullptr);
  // The cookies have to stay two separate values in their order; joined with a comma they could
  // not be told apart, as a cookie may contain commas itself.
  EXPECT_EQ(*response.headers.values("Set-Cookie"),
            (HeaderMap::Values{"a=1; Path=/", "b=2; Path=/"}));
  EXPECT_EQ(response.headers.get("X-Upstream"), "yes");
  EXPECT_FALSE(response.headers.contains("Keep-Alive"));
  EXPECT_EQ(response.headers.get("Content-Type"), "text/plain");
}

// An upstream answer without a body keeps its status and headers and gets the CORS set, as one
// with a body does.
TEST_F(ProxyRoute, AnswersWithoutABodyKeepTheirHeaders) {
  // A 204 has no body by definition, a 200 merely happens to have an empty one, so the two can
  // take different ways through server and client.
  for (int status : {204, 200}) {
    SCOPED_TRACE(status);
    origin.route("/empty", [status](const FakeRequest&) {
      FakeResponse response = FakeResponse::text(status, "");
      response.headers.emplace_back("X-Upstream", "yes");
      return response;
    });
    auto response = get("/api/proxy/" + origin.url("/empty"));
    EXPECT_EQ(response.status, status);
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(response.headers.get("X-Upstream"), "yes");
    EXPECT_EQ(response.headers.get("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(response.headers.get("Cache-Control"), "no-store");
  }
}

// HEAD goes upstream as HEAD, and the client gets the head a GET would get, without a body.
TEST_F(ProxyRoute, HeadGoesUpstreamAsHeadAndGetsTheHeadAlone) {
  origin.route("/file", [](const FakeRequest& request) {
    FakeResponse response = FakeResponse::text(200, std::string(1234, 'f'));
    response.headers.emplace_back("X-Method", request.method);
    if (request.method == "HEAD") {
      // The length is set by hand because the cleared body would no longer yield 1234, the size a
      // GET reports.
      response.body.clear();  // the head of the GET answer alone
      response.headers.emplace_back("Content-Length", "1234");
    }
    return response;
  });
  for (const std::string route : {"/api/proxy/", "/api/proxy/m3u8/"}) {
    SCOPED_TRACE(route);
    RawConnection client(fixture.port());
    client.send("HEAD " + route + origin.url("/file") + " HTTP/1.1\r\nHost: t\r\n\r\n");
    // Reading stops after the head. Content-Length announces 1234 bytes that never follow a HEAD,
    // so a normal read would wait for them.
    auto head = client.read(/*toHead=*/true);
    EXPECT_EQ(origin.lastRequest().method, "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers.get("X-Method"), "HEAD");
    EXPECT_EQ(head.headers.get("Content-Length"), "1234");
    EXPECT_EQ(head.headers.get("Access-Control-Allow-Origin"), "*");
    // The connection carries on where the client expects the next answer.
    client.send(getRequest("/md5/"));
    // Any body bytes sent after the HEAD answer would be taken for the start of this one, so a
    // readable health answer shows that none were.
    EXPECT_EQ(client.read().body, R"({"status":"healthy"})");
  }
}

// A browser's preflight is answered here, with the CORS set the forwarded answer will carry;
// nothing goes upstream. Other methods stay unknown.
TEST_F(ProxyRoute, PreflightIsAnsweredWithoutGoingUpstream) {
  // The header names a preflight asks for are echoed, and "*" is the answer when it names none.
  // The difference matters for Authorization, which browsers do not accept as covered by "*". The
  // entry page and the health path are not proxy targets, so OPTIONS is unknown there.
  const struct {
    std::string request;
    int status;
    std::string allowHeaders;
  } cases[] = {
      {"OPTIONS /api/proxy/" + origin.url("/a") +
           " HTTP/1.1\r\nHost: t\r\nOrigin: https://app.example\r\n"
           "Access-Control-Request-Method: PUT\r\n"
           "Access-Control-Request-Headers: authorization,x-token\r\n\r\n",
       204, "authorization,x-token"},
      {"OPTIONS /api/proxy/m3u8/" + origin.url("/a") + " HTTP/1.1\r\nHost: t\r\n\r\n", 204, "*"},
      {"OPTIONS /md5/ HTTP/1.1\r\nHost: t\r\n\r\n", 404, ""},
      {"OPTIONS /api/proxy HTTP/1.1\r\nHost: t\r\n\r\n", 404, ""},
      {"DELETE /api/proxy/" + origin.url("/a") + " HTTP/1.1\r\nHost: t\r\n\r\n", 404, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    auto response = rawExchange(fixture.port(), c.request);
    EXPECT_EQ(response.status, c.status);
    // For the 404 cases the status alone is compared; their empty allowHeaders is a filler.
    if (c.status == 204) {
      EXPECT_EQ(response.body, "");
      EXPECT_EQ(response.headers.get("Access-Control-Allow-Origin"), "*");
      EXPECT_EQ(response.headers.get("Access-Control-Allow-Methods"), "GET, POST, PUT, DELETE");
      EXPECT_EQ(response.headers.get("Access-Control-Allow-Headers"), c.allowHeaders);
      EXPECT_EQ(response.headers.get("Access-Control-Max-Age"), "86400");
    }
  }
  // Checked once after the loop, so it covers the refused requests as well as the preflights.
  EXPECT_EQ(origin.requestCount(), 0u);
}

TEST_F(ProxyRoute, RequestHeadersAndBodyGoUpstreamUnchanged) {
  RawConnection client(fixture.port());
  // A GET with a body is unusual but valid, and its 11 bytes must not be dropped. X-Two is sent
  // twice to see that repeated headers are neither merged nor reordered.
  client.send("GET /api/proxy/" + origin.url("/upload") +
              " HTTP/1.1\r\nHost: t\r\nX-One: 1\r\nX-Two: a\r\nX-Two: b\r\nAuthorization: Basic "
              "dTpw\r\nContent-Length: 11\r\n\r\nhello world");
  EXPECT_EQ(client.read().status, 200);
  // Read after the answer has arrived, when the origin is sure to have recorded the request.
  auto seen = origin.lastRequest();
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.body, "hello world");
  EXPECT_EQ(seen.header("X-One"), "1");
  EXPECT_EQ(seen.headerValues("X-Two"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(seen.header("Authorization"), "Basic dTpw");
  // The one header that does change: the client sent "Host: t", but the upstream must see its own
  // host and port.
  EXPECT_EQ(seen.header("Host"), "127.0.0.1:" + std::to_string(origin.port()));
}

TEST_F(ProxyRoute, CompressedBodiesPassWhenTheClientAskedAndAreDecodedOtherwise) {
  const std::string text(20000, 'z');
  // The origin sends gzip whatever the request accepts, so the difference between the two answers
  // below comes from the service.
  origin.route("/zipped", [text](const FakeRequest&) { return FakeResponse::gzip(text); });
  auto asked = get("/api/proxy/" + origin.url("/zipped"), "Accept-Encoding: gzip, br\r\n");
  EXPECT_EQ(asked.headers.get("Content-Encoding"), "gzip");
  // Comparing with a second compression of the same text works because equal input gives equal
  // gzip bytes here; a body decoded and packed anew with other settings would differ.
  EXPECT_EQ(asked.body, fakes::gzipCompress(text));
  // The client named no encoding and may not understand gzip, so the body must come decoded and
  // the header that described it must be gone.
  auto plain = get("/api/proxy/" + origin.url("/zipped"));
  EXPECT_FALSE(plain.headers.contains("Content-Encoding"));
  EXPECT_EQ(plain.body, text);
}

TEST_F(ProxyRoute, LargeBodyIsRelayedByteForByte) {
  constexpr std::uint64_t kSize = 100ull * 1024 * 1024;
  origin.route("/big", [](const FakeRequest&) {
    FakeResponse response;
    // The origin generates the body from a byte pattern instead of holding 100 MiB, and
    // patternBytes yields the same pattern for the comparison.
    response.generatedBytes = kSize;
    return response;
  });
  auto response = get("/api/proxy/" + origin.url("/big"));
  EXPECT_EQ(response.status, 200);
  EXPECT_TRUE(response.complete);
  ASSERT_EQ(response.body.size(), kSize);
  // Compared inside EXPECT_TRUE so that a failure does not print two bodies of 100 MiB. The size
  // is asserted first, which tells a short body from a wrong one.
  EXPECT_TRUE(response.body == fakes::patternBytes(0, kSize));
}

// However early the upstream body ends short, the client gets the status and then a connection
// that closes before the body is complete, never an answer that looks whole.
TEST_F(ProxyRoute, UpstreamFailingMidBodyCutsTheClientConnection) {
  // Four ways to end short: a reset after 200 KiB of a promised 1 MiB, a promised length of 100
  // with no byte sent, a chunked body that stops after its first chunk without the closing zero
  // chunk, and a chunked head with nothing behind it.
  FakeResponse reset;
  reset.generatedBytes = 1 << 20;
  reset.resetAfter = 200 * 1024;
  FakeResponse headOnly;
  headOnly.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
  FakeResponse chunkedCut;
  chunkedCut.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n";
  FakeResponse chunkedHeadOnly;
  chunkedHeadOnly.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::vector<std::pair<std::string, FakeResponse>> cases = {
      {"/reset", reset},
      {"/head-only", headOnly},
      {"/chunked-cut", chunkedCut},
      {"/chunked-head-only", chunkedHeadOnly}};
  for (const auto& [path, answer] : cases) {
    SCOPED_TRACE(path);
    // The init-capture makes a copy under a plain name, as a structured binding cannot be captured
    // directly by every compiler.
    origin.route(path, [answer = answer](const FakeRequest&) { return answer; });
    RawConnection client(fixture.port());
    client.send(getRequest("/api/proxy/" + origin.url(path)));
    auto response = client.read();
    EXPECT_EQ(response.status, 200);
    EXPECT_FALSE(response.complete);
    EXPECT_LT(response.body.size(), 1u << 20);
    // Closing is the sole signal left once the 200 is out. On a connection left open the client
    // would go on waiting for the rest.
    EXPECT_TRUE(client.closedByPeer());
  }
}

// Holds one entry of each kind: a URI attribute inside a tag, a relative name, an absolute path, a
// full URL on another host, and a path with ".." and a query that contains an escape.
const std::string kPlaylist =
    "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\n#EXTINF:10,\nseg1.ts\n"
    "#EXTINF:10,\n/abs/seg2.ts\n#EXTINF:10,\nhttps://cdn.example/seg3.ts\n#EXTINF:10,\n"
    "../up/seg4.ts?token=a%2Fb\n#EXT-X-ENDLIST\n";

// What kPlaylist must become when fetched from `base` + "/live/index.m3u8"; a test that serves it
// elsewhere cannot use this. "seg1.ts" gains "/live/", "/abs/seg2.ts" just the base, and
// "../up/seg4.ts" climbs out of /live to "/up/seg4.ts". The cdn.example URL stays, and so does
// "%2F" in the query, since decoding it would alter the token.
std::string rewritten(const std::string& base) {
  return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + base +
         "/live/key.bin\"\n#EXTINF:10,\n" + base + "/live/seg1.ts\n#EXTINF:10,\n" + base +
         "/abs/seg2.ts\n#EXTINF:10,\nhttps://cdn.example/seg3.ts\n#EXTINF:10,\n" + base +
         "/up/seg4.ts?token=a%2Fb\n#EXT-X-ENDLIST\n";
}

// Expects text with bare line feeds; a line that already ends in CRLF would get a second carriage
// return.
std::string withCrlf(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += '\r';
    out += c;
  }
  return out;
}

// `response` with its Content-Type replaced.
FakeResponse typed(FakeResponse response, std::string contentType) {
  // The ready-made responses bring a Content-Type of their own. Appending without erasing would
  // send two, and which one counts would be open.
  std::erase_if(response.headers,
                [](const auto& header) { return header.first == "Content-Type"; });
  response.headers.emplace_back("Content-Type", std::move(contentType));
  return response;
}

// A playlist answer: the body in the named content coding ("" for none; "deflate-raw" is sent as
// "deflate"), with a Cache-Control of the upstream's own.
FakeResponse playlistAnswer(const std::string& body, std::string contentType,
                            const std::string& coding = "") {
  FakeResponse response =
      typed(FakeResponse::text(200, coding.empty() ? body : fakes::encodeContent(coding, body)),
            std::move(contentType));
  if (!coding.empty()) {
    // HTTP has a single name for both forms of deflate, so the service has to tell a zlib-wrapped
    // stream from a raw one by its bytes.
    response.headers.emplace_back("Content-Encoding", coding == "deflate-raw" ? "deflate" : coding);
  }
  // Differs from the "no-store" the service sets, so a test can see that the upstream's value was
  // replaced.
  response.headers.emplace_back("Cache-Control", "max-age=5");
  return response;
}

// What browsers send.
const std::string kAcceptEncoding = "Accept-Encoding: gzip, deflate, br, zstd\r\n";

TEST_F(ProxyRoute, PlaylistEntriesAreResolvedAgainstThePlaylistUrl) {
  const std::string base = origin.url("");
  const std::string apple = "application/vnd.apple.mpegurl";
  // Cases that leave out clientHeaders get an empty string, which means a request without
  // Accept-Encoding.
  struct Case {
    std::string name;
    FakeResponse answer;
    std::string expected;
    std::string clientHeaders;
  };
  // The crlf case does double duty: its type is in mixed case with a charset parameter and must
  // still be recognised as a playlist, and its line ends must come back as CRLF.
  const Case cases[] = {
      {"apple type", playlistAnswer(kPlaylist, apple), rewritten(base)},
      {"x-mpegURL", playlistAnswer(kPlaylist, "application/x-mpegURL"), rewritten(base)},
      {"crlf", playlistAnswer(withCrlf(kPlaylist), "Application/VND.Apple.MpegURL; charset=utf-8"),
       withCrlf(rewritten(base))},
      // Without an Accept-Encoding of the client's, the outbound client asks for gzip and decodes.
      {"gzip the proxy asked for", playlistAnswer(kPlaylist, apple, "gzip"), rewritten(base)},
      {"gzip", playlistAnswer(kPlaylist, apple, "gzip"), rewritten(base), kAcceptEncoding},
      {"deflate", playlistAnswer(kPlaylist, apple, "deflate"), rewritten(base), kAcceptEncoding},
      {"raw deflate", playlistAnswer(kPlaylist, apple, "deflate-raw"), rewritten(base),
       kAcceptEncoding},
      {"br", playlistAnswer(kPlaylist, apple, "br"), rewritten(base), kAcceptEncoding},
      {"zstd", playlistAnswer(withCrlf(kPlaylist), apple, "zstd"), withCrlf(rewritten(base)),
       kAcceptEncoding},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    origin.route("/live/index.m3u8", [answer = c.answer](const FakeRequest&) { return answer; });
    auto response = get("/api/proxy/m3u8/" + origin.url("/live/index.m3u8"), c.clientHeaders);
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.complete);
    EXPECT_EQ(response.body, c.expected);
    EXPECT_EQ(response.headers.get("Cache-Control"), "no-store");
    EXPECT_EQ(response.headers.get("Access-Control-Allow-Origin"), "*");
    // The body sent is the decoded and rewritten text, so the upstream's encoding and length would
    // both be false. The new length is not known when the head goes out, hence the chunked
    // framing.
    EXPECT_FALSE(response.headers.contains("Content-Encoding"));
    EXPECT_FALSE(response.headers.contains("Content-Length"));
    EXPECT_TRUE(response.chunked);
  }
}

// Lines cross the boundaries of the pieces the upstream writes (and of the decoded pieces).
TEST_F(ProxyRoute, PlaylistArrivingInSmallPiecesIsRewrittenAsAWhole) {
  const std::string base = origin.url("");
  const std::string playlist = kPlaylist + kPlaylist + kPlaylist;
  const std::string expected = rewritten(base) + rewritten(base) + rewritten(base);
  for (const std::string coding : {"", "gzip", "br"}) {
    for (bool crlf : {false, true}) {
      SCOPED_TRACE("coding " + coding + (crlf ? ", crlf" : ", lf"));
      FakeResponse answer = playlistAnswer(crlf ? withCrlf(playlist) : playlist,
                                           "application/vnd.apple.mpegurl", coding);
      answer.chunked = true;
      // Five-byte writes split "#EXTM3U\n#EXT-X-VERSION:3\n" into "#EXTM", "3U\n#E", "XT-X-" and
      // so on, so the rewriter must keep an unfinished line until its end arrives. The delay helps
      // the pieces to arrive separately.
      answer.writeSize = 5;
      answer.writeDelay = std::chrono::milliseconds(1);
      origin.route("/live/index.m3u8", [answer](const FakeRequest&) { return answer; });
      auto response = get("/api/proxy/m3u8/" + origin.url("/live/index.m3u8"), kAcceptEncoding);
      EXPECT_EQ(response.status, 200);
      EXPECT_TRUE(response.complete);
      EXPECT_EQ(response.body, crlf ? withCrlf(expected) : expected);
    }
  }
}

// Past the 32 MiB up to which playlists were once read whole: the fake makes the playlist as it
// sends it, and the service rewrites it as it streams. (bench/playlist_memory.sh shows the
// service's memory meanwhile.)
TEST_F(ProxyRoute, LargePlaylistIsRewrittenAsItStreams) {
  // There is no #EXTM3U line in this playlist; the Content-Type alone makes the service rewrite
  // it.
  static constexpr std::string_view kTag =
      "#EXT-X-PROGRAM-DATE-TIME:2024-01-01T00:00:00.000Z\n#EXTINF:1,\n";
  const auto record = [](std::uint64_t index, std::string_view prefix) {
    // The zero-padded number gives records of one length for a given prefix. Generator and checks
    // both depend on that to get from a byte offset to a record by division.
    return fmt::format("{}{}seg{:09}.ts\n", kTag, prefix, index);
  };
  const std::size_t recordSize = record(0, "").size();
  // A record takes 77 bytes, so 33 MiB (34,603,008 bytes) divided by 77 gives 449,389; the added
  // one rounds up past 33 MiB and keeps the playlist ending on a whole record.
  const std::uint64_t records = (std::uint64_t{33} << 20) / recordSize + 1;
  FakeResponse answer;
  answer.headers = {{"Content-Type", "application/vnd.apple.mpegurl"}};
  answer.generatedBytes = records * recordSize;
  // Must return the same bytes for the same offset, however the sender divides the body. Offset
  // 100 with size 50 starts at record 1 and skips 23 bytes. The loop collects at least size +
  // recordSize bytes, here two records or 154 bytes, so that enough is left after the skip.
  answer.generator = [record, recordSize](std::uint64_t offset, std::size_t size) {
    std::string text;
    for (std::uint64_t index = offset / recordSize; text.size() < size + recordSize; ++index) {
      text += record(index, "");
    }
    return text.substr(static_cast<std::size_t>(offset % recordSize), size);
  };
  origin.route("/live/index.m3u8", [answer](const FakeRequest&) { return answer; });
  auto response = get("/api/proxy/m3u8/" + origin.url("/live/index.m3u8"));
  EXPECT_EQ(response.status, 200);
  EXPECT_TRUE(response.complete);
  const std::string prefix = origin.url("/live/");
  // Each entry grows by the length of the resolved prefix, so record i of the answer starts at i *
  // rewrittenSize.
  const std::size_t rewrittenSize = record(0, prefix).size();
  ASSERT_EQ(response.body.size(), records * rewrittenSize);
  for (std::uint64_t index = 0; index < records; ++index) {
    const std::string_view got =
        std::string_view(response.body).substr(index * rewrittenSize, rewrittenSize);
    // Asserted to stop at the first wrong record; one shift would otherwise report hundreds of
    // thousands of failures.
    ASSERT_EQ(got, record(index, prefix)) << "record " << index;
  }
}

// A playlist in an encoding the service cannot decode is not rewritten (that would corrupt it):
// it comes as received, with its Content-Encoding.
TEST_F(ProxyRoute, PlaylistInAnEncodingThatCannotBeDecodedPassesAsReceived) {
  // An unknown coding alone, an unknown one behind a known one, and three stacked codings, where
  // two are still decoded (see the deadline test below).
  for (const std::string coding : {"xz", "gzip, xz", "gzip, gzip, gzip"}) {
    SCOPED_TRACE(coding);
    // The body stays plain text under a false Content-Encoding, so any attempt to decode or
    // rewrite it would show in the comparison.
    FakeResponse answer = playlistAnswer(kPlaylist, "application/vnd.apple.mpegurl");
    answer.headers.emplace_back("Content-Encoding", coding);
    origin.route("/live/index.m3u8", [answer](const FakeRequest&) { return answer; });
    auto response = get("/api/proxy/m3u8/" + origin.url("/live/index.m3u8"), kAcceptEncoding);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, kPlaylist);
    EXPECT_EQ(response.headers.get("Content-Encoding"), coding);
    EXPECT_EQ(response.headers.get("Access-Control-Allow-Origin"), "*");
  }
}

// The head has gone out before the encoding turns out corrupt: the client connection closes
// before the body is complete.
TEST_F(ProxyRoute, CorruptCompressedPlaylistCutsTheAnswer) {
  // Long enough for the damage two thirds into the compressed stream to come after good output has
  // been produced.
  std::string playlist;
  for (int i = 0; i < 2000; ++i) {
    playlist += kPlaylist;
  }
  const std::string gzip = fakes::encodeContent("gzip", playlist);
  std::string flipped = gzip;
  for (std::size_t i = flipped.size() * 2 / 3; i < flipped.size() * 2 / 3 + 32; ++i) {
    // XOR with a nonzero value is certain to change each of the 32 bytes.
    flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
  }
  // The second case loses the last four bytes of the gzip trailer, the length field: the playlist
  // data is intact, but the stream is unfinished and must not pass as complete. The last two
  // bodies are invalid from their first bytes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"gzip", flipped},
      {"gzip", gzip.substr(0, gzip.size() - 4)},
      {"br", "not brotli at all, surely not"},
      {"zstd", "not zstd"}};
  for (const auto& [coding, body] : cases) {
    SCOPED_TRACE(coding + " of " + std::to_string(body.size()) + " bytes");
    FakeResponse answer = playlistAnswer(body, "application/vnd.apple.mpegurl");
    answer.headers.emplace_back("Content-Encoding", coding);
    origin.route("/live/index.m3u8", [answer = answer](const FakeRequest&) { return answer; });
    RawConnection client(fixture.port());
    client.send(getRequest("/api/proxy/m3u8/" + origin.url("/live/index.m3u8"), kAcceptEncoding));
    auto response = client.read();
    EXPECT_EQ(response.status, 200);
    // Asserted: on a connection kept open after a complete answer, closedByPeer would not return.
    ASSERT_FALSE(response.complete);
    EXPECT_TRUE(client.closedByPeer());
  }
}

// What a client that reads at its own pace saw of an answer.
struct SlowRead {
  std::string start;  // the first bytes
  std::string end;    // the last bytes
  // Counts what came over the socket, so the head and the chunk framing are included.
  std::uint64_t bytes = 0;
  bool closed = false;  // the server ended the connection
};

// Reads at about `bytesPerSecond` until the server closes the connection or `limit` has passed.
SlowRead readSlowly(RawConnection& client, std::uint64_t bytesPerSecond,
                    std::chrono::seconds limit) {
  SlowRead read;
  std::string buffer(64 * 1024, '\0');
  const auto started = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - started < limit) {
    // Waits at most a second at a time, so the limit is checked again even when nothing arrives;
    // read_some on its own would block past it.
    pollfd ready{client.socket().native_handle(), POLLIN, 0};
    if (::poll(&ready, 1, 1000) == 0) {
      continue;
    }
    boost::system::error_code ec;
    const std::size_t got = client.socket().read_some(boost::asio::buffer(buffer), ec);
    // An orderly end and a reset both count as closed.
    if (ec) {
      read.closed = true;
      break;
    }
    const std::string_view piece(buffer.data(), got);
    if (read.start.size() < 256) {
      read.start.append(piece.substr(0, 256 - read.start.size()));
    }
    read.end.append(piece);
    // Sixteen bytes are enough to recognise the seven of a final chunk, even if it arrives split
    // over two reads.
    read.end.erase(0, read.end.size() > 16 ? read.end.size() - 16 : 0);
    read.bytes += got;
    // The pause is reckoned from the start and not from the last read, so time spent in poll and
    // read does not slow the average. At 10,000,000 bytes a second, the first 65,536 bytes are due
    // after about 6.5 ms.
    std::this_thread::sleep_until(
        started + std::chrono::microseconds(read.bytes * 1'000'000 / bytesPerSecond));
  }
  return read;
}

// Two stacked gzip codings make a few kilobytes of upstream body a quarter of a gigabyte of
// playlist. Decoding and rewriting it for a client that keeps reading ends at the request's
// deadline (the outbound time-out, one second here), like any other playlist body: the answer is
// cut short and its connection closes.
TEST_F(ProxyRoute, DecodedPlaylistIsCutAtTheDeadlineWhileTheClientKeepsReading) {
  std::string lines;
  for (int i = 0; i < 1024; ++i) {
    lines += "#" + std::string(62, 'x') + "\n";
  }
  // A line has 64 bytes and 1024 of them make 64 KiB, so 256 MiB takes 4096 repeats.
  const std::uint64_t repeats = (std::uint64_t{256} << 20) / lines.size();
  const std::string body =
      fakes::encodeContent("gzip", fakes::gzipOfRepeated("#EXTM3U\n" + lines, repeats));
  // Guards the premise: the upstream body is small and quickly received, so what runs into the
  // deadline is the decoding and sending, not the fetch.
  ASSERT_LT(body.size(), 16u * 1024);
  FakeResponse answer = typed(FakeResponse::text(200, body), "application/vnd.apple.mpegurl");
  answer.headers.emplace_back("Content-Encoding", "gzip, gzip");
  origin.route("/live/index.m3u8", [answer](const FakeRequest&) { return answer; });

  // A service of its own with a one-second time-out; the fixture's keeps its default for the other
  // tests.
  testing::ServiceFixture quick{
      [](service::Config& config) { config.outboundTimeout = std::chrono::seconds(1); }};
  const auto started = std::chrono::steady_clock::now();
  RawConnection client(quick.port());
  client.send(getRequest("/api/proxy/m3u8/" + origin.url("/live/index.m3u8"), kAcceptEncoding));
  // At this pace 256 MiB would take about 27 seconds, so the answer cannot finish before the
  // deadline, nor within the 25 seconds the client is willing to read.
  const SlowRead read = readSlowly(client, 10'000'000, std::chrono::seconds(25));
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(read.start.starts_with("HTTP/1.1 200 OK\r\n")) << read.start;
  EXPECT_TRUE(read.closed);
  EXPECT_FALSE(read.end.ends_with("\r\n0\r\n\r\n"));  // no final chunk: cut short
  EXPECT_LT(read.bytes, repeats * lines.size());
  // The lower bound shows that the deadline ended the answer and not an earlier error; it is 50 ms
  // short of a second to allow for timer slack. The upper bound leaves room for bytes still
  // buffered in the sockets.
  EXPECT_GE(elapsed, std::chrono::milliseconds(950));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

// A brotli playlist that declares a 16 MiB window would hold that much memory while it streams:
// it is refused like a corrupt one, the answer cut short.
TEST_F(ProxyRoute, BrotliPlaylistWithAWindowPast8MiBIsCut) {
  // 24 is the window size in bits: 2^24 bytes are 16 MiB, twice the 8 MiB allowed. The playlist
  // itself is tiny, so the refusal must come from the declared window and not from the amount of
  // data.
  const std::string encoded = fakes::brotliWithWindow(kPlaylist, 24);
  // Built with an empty body and no coding, because naming "br" here would compress with the
  // helper's own window.
  FakeResponse answer = playlistAnswer("", "application/vnd.apple.mpegurl");
  answer.body = encoded;
  answer.headers.emplace_back("Content-Encoding", "br");
  origin.route("/live/index.m3u8", [answer](const FakeRequest&) { return answer; });
  RawConnection client(fixture.port());
  client.send(getRequest("/api/proxy/m3u8/" + origin.url("/live/index.m3u8"), kAcceptEncoding));
  auto response = client.read();
  EXPECT_EQ(response.status, 200);
  ASSERT_FALSE(response.complete);
  EXPECT_TRUE(client.closedByPeer());
}

// A rewritten playlist is other bytes than the upstream's: the headers that describe those bytes
// are not relayed, those about the resource are. A part of a playlist (206) cannot be rewritten
// and keep its Content-Range true: it passes exactly as received.
TEST_F(ProxyRoute, RewrittenPlaylistLosesHeadersOfTheUpstreamBytesAndA206PassesAsReceived) {
  FakeResponse whole = playlistAnswer(kPlaylist, "application/vnd.apple.mpegurl");
  whole.headers.insert(whole.headers.end(), {{"ETag", "\"v1\""},
                                             {"Content-MD5", "Q2hlY2sgSW50ZWdyaXR5IQ=="},
                                             {"Digest", "sha-256=X48E9q=="},
                                             {"Accept-Ranges", "bytes"},
                                             {"Last-Modified", "Tue, 01 Oct 2024 10:00:00 GMT"}});
  origin.route("/live/index.m3u8", [whole](const FakeRequest&) { return whole; });
  auto rewrittenAnswer = get("/api/proxy/m3u8/" + origin.url("/live/index.m3u8"));
  EXPECT_EQ(rewrittenAnswer.body, rewritten(origin.url("")));
  // Kept, an ETag or digest would vouch for bytes the client never got, and Accept-Ranges would
  // invite ranges counted in the upstream's body instead of the rewritten one.
  for (const char* name : {"ETag", "Content-MD5", "Digest", "Accept-Ranges", "Content-Length"}) {
    EXPECT_FALSE(rewrittenAnswer.headers.contains(name)) << name;
  }
  EXPECT_EQ(rewrittenAnswer.headers.get("Last-Modified"), "Tue, 01 Oct 2024 10:00:00 GMT");
  EXPECT_EQ(rewrittenAnswer.headers.get("Cache-Control"), "no-store");

  // The last position in Content-Range is inclusive, hence size - 1. The range spans the whole
  // playlist, so the status 206 alone must stop the rewriting.
  const std::string range = fmt::format("bytes 0-{}/{}", kPlaylist.size() - 1, kPlaylist.size());
  FakeResponse part = typed(FakeResponse::text(206, kPlaylist), "application/vnd.apple.mpegurl");
  part.headers.emplace_back("Content-Range", range);
  part.headers.emplace_back("ETag", "\"v1\"");
  origin.route("/live/index.m3u8", [part](const FakeRequest&) { return part; });
  auto partAnswer = get("/api/proxy/m3u8/" + origin.url("/live/index.m3u8"), "Range: bytes=0-\r\n");
  // The part can come back at all because the client's Range header is forwarded.
  EXPECT_EQ(origin.lastRequest().header("Range"), "bytes=0-");
  EXPECT_EQ(partAnswer.status, 206);
  // The entries are still relative here, and length and ETag are back, as they describe exactly
  // these bytes.
  EXPECT_EQ(partAnswer.body, kPlaylist);
  EXPECT_EQ(partAnswer.headers.get("Content-Range"), range);
  EXPECT_EQ(partAnswer.headers.get("Content-Length"), std::to_string(kPlaylist.size()));
  EXPECT_EQ(partAnswer.headers.get("ETag"), "\"v1\"");
  EXPECT_EQ(partAnswer.headers.get("Access-Control-Allow-Origin"), "*");
}

// On the playlist route the client's Accept-Encoding goes upstream as it is, and an answer that
// is not a playlist comes back exactly as the upstream sent it.
TEST_F(ProxyRoute, SegmentOnThePlaylistRouteComesCompressedWhenTheClientAsked) {
  const std::string segment = fakes::patternBytes(0, 200000) + std::string(100000, 'z');
  const std::string compressed = fakes::gzipCompress(segment);
  origin.route("/seg1.ts", [segment](const FakeRequest&) {
    // The Content-Type makes this a segment, although it is asked for through the playlist route.
    return typed(FakeResponse::gzip(segment), "video/mp2t");
  });
  auto response = get("/api/proxy/m3u8/" + origin.url("/seg1.ts"), kAcceptEncoding);
  EXPECT_EQ(origin.lastRequest().header("Accept-Encoding"), "gzip, deflate, br, zstd");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.get("Content-Encoding"), "gzip");
  // The length is that of the compressed bytes. Decoding on the way would have changed or removed
  // it.
  EXPECT_EQ(response.headers.get("Content-Length"), std::to_string(compressed.size()));
  EXPECT_TRUE(response.body == compressed);

  origin.route("/live/index.m3u8", [](const FakeRequest&) {
    return playlistAnswer(kPlaylist, "application/vnd.apple.mpegurl", "br");
  });
  get("/api/proxy/m3u8/" + origin.url("/live/index.m3u8"), "Accept-Encoding: br;q=1, *;q=0\r\n");
  // The weights must survive too: "*;q=0" forbids other codings, and a rewritten header could
  // bring the client one it has ruled out.
  EXPECT_EQ(origin.lastRequest().header("Accept-Encoding"), "br;q=1, *;q=0");
}

TEST_F(ProxyRoute, NonPlaylistOnThePlaylistRouteIsRelayedUnchanged) {
  const std::string segment = fakes::patternBytes(0, 300000);
  origin.route("/seg1.ts", [segment](const FakeRequest&) {
    return typed(FakeResponse::text(200, segment), "video/mp2t");
  });
  auto response = get("/api/proxy/m3u8/" + origin.url("/seg1.ts"));
  EXPECT_EQ(response.status, 200);
  // As with the large body, EXPECT_TRUE keeps 300,000 bytes of binary data out of the failure
  // message.
  EXPECT_TRUE(response.body == segment);
  EXPECT_EQ(response.headers.get("Content-Type"), "video/mp2t");
  EXPECT_EQ(response.headers.get("Access-Control-Allow-Origin"), "*");
}

}  // namespace
}  // namespace waygate::proxy
