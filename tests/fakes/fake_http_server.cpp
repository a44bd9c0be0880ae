/*
 * Answers HTTP/1.1 requests on the loop's thread with whatever the test's handlers return. The
 * listener runs serve for each connection, which normally reads one request after another; handle
 * records the request and picks its handler, respond sends the head or one of the misbehaviours,
 * and writeBody sends the body in pieces. When respond returns false, the connection is finished
 * and serve returns. The test's thread shares the routes and recorded requests under mu_, and the
 * body byte count through an atomic.
 */
#include "fakes/fake_http_server.hpp"

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include "base/header_map.hpp"

namespace waygate::fakes {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

namespace {

// Errors come back as the first element of a tuple instead of as exceptions, so a client that
// disconnects ends a coroutine by a plain return.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

bool hasField(const HeaderList& headers, std::string_view name) {
  for (const auto& [field, value] : headers) {
    if (equalsIgnoreCase(field, name)) {
      return true;
    }
  }
  return false;
}

FakeRequest toFakeRequest(const beast::http::request<beast::http::string_body>& message) {
  FakeRequest request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  // Beast holds the version as one number: 11 gives 11 / 10 = 1 and 11 % 10 = 1, hence "HTTP/1.1".
  request.requestLine = fmt::format("{} {} HTTP/{}.{}", request.method, request.target,
                                    message.version() / 10, message.version() % 10);
  for (const auto& field : message) {
    request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  request.body = message.body();
  return request;
}

std::string head(const FakeResponse& response, bool chunked, std::uint64_t length) {
  std::string reason = response.reason;
  if (reason.empty()) {
    reason = std::string(
        beast::http::obsolete_reason(static_cast<beast::http::status>(response.status)));
  }
  std::string out = fmt::format("HTTP/1.1 {} {}\r\n", response.status, reason);
  for (const auto& [name, value] : response.headers) {
    out += fmt::format("{}: {}\r\n", name, value);
  }
  // A framing field set by the handler suppresses the computed one, so a test can announce a
  // length that the body does not keep. The body itself is still framed by `chunked` alone.
  if (!hasField(response.headers, "Content-Length") &&
      !hasField(response.headers, "Transfer-Encoding")) {
    out +=
        chunked ? "Transfer-Encoding: chunked\r\n" : fmt::format("Content-Length: {}\r\n", length);
  }
  if (response.close) {
    out += "Connection: close\r\n";
  }
  return out + "\r\n";
}

// Ends the connection with a reset instead of an orderly close.
template <typename Stream>
void reset(Stream& stream) {
  boost::system::error_code ignored;
  // A zero linger time makes close drop unsent data and send RST. Acting on the lowest layer also
  // skips the TLS close_notify.
  stream.lowest_layer().set_option(asio::socket_base::linger(true, 0), ignored);
  stream.lowest_layer().close(ignored);
}

}  // namespace

FakeHttpServer::FakeHttpServer() : FakeHttpServer(Options()) {}

// The loop's thread already runs once loop_ is built, so start waits for the constructor body,
// when the members that serve uses are ready. An address with a colon gets brackets for use in a
// URL: "::1" becomes "[::1]".
FakeHttpServer::FakeHttpServer(Options options)
    : listener_(loop_.context(), {options.tls, options.certificateNames, options.bindAddress}),
      sendsContinue_(options.sendsContinue),
      answersBeforeBody_(options.answersBeforeBody),
      address_(options.bindAddress.find(':') == std::string::npos
                   ? options.bindAddress
                   : "[" + options.bindAddress + "]") {
  listener_.start([this](auto& stream) { return serve(stream); });
}

// Joins the loop's thread before the members are destroyed, since coroutines on it use the routes
// and the mutex.
FakeHttpServer::~FakeHttpServer() {
  loop_.stop();
}

void FakeHttpServer::route(const std::string& path, Handler handler) {
  std::lock_guard lock(mu_);
  routes_[path] = std::move(handler);
}

void FakeHttpServer::fallback(Handler handler) {
  std::lock_guard lock(mu_);
  fallback_ = std::move(handler);
}

std::uint16_t FakeHttpServer::port() const {
  return listener_.port();
}

std::string FakeHttpServer::url(std::string_view path, std::string_view host) const {
  return fmt::format("{}://{}:{}{}", listener_.scheme(), host.empty() ? address_ : host, port(),
                     path);
}

std::vector<FakeRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::size_t FakeHttpServer::requestCount() const {
  std::lock_guard lock(mu_);
  return requests_.size();
}

FakeRequest FakeHttpServer::lastRequest() const {
  std::lock_guard lock(mu_);
  return requests_.empty() ? FakeRequest() : requests_.back();
}

// Records the request before its handler runs, so a handler that calls requests() finds its own
// request there. The handler is copied and called without the lock, so calling back into this
// server does not deadlock on mu_.
FakeResponse FakeHttpServer::handle(const FakeRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mu_);
    requests_.push_back(request);
    auto route = routes_.find(request.path());
    handler = route != routes_.end() ? route->second : fallback_;
  }
  return handler ? handler(request) : FakeResponse::text(404, "not found");
}

template <typename Stream>
asio::awaitable<void> FakeHttpServer::serve(Stream& stream) {
  // Lives across requests because a read can take in bytes of the next one. The parser is new each
  // time, as it handles a single message.
  beast::flat_buffer buffer;
  for (std::size_t onConnection = 1;; ++onConnection) {
    beast::http::request_parser<beast::http::string_body> parser;
    parser.body_limit(std::uint64_t{1} << 32);
    auto [headEc, headBytes] =
        co_await beast::http::async_read_header(stream, buffer, parser, kAwait);
    if (headEc) {
      co_return;
    }
    if (answersBeforeBody_) {
      FakeRequest request = toFakeRequest(parser.get());
      request.onConnection = onConnection;
      co_await respond(stream, request, handle(request));
      // A timer that never expires keeps the socket open, whatever respond returned; the coroutine
      // stays suspended here while the loop runs.
      asio::steady_timer never(stream.get_executor(), asio::steady_timer::time_point::max());
      co_await never.async_wait(kAwait);
      co_return;
    }
    // The interim answer has to go out between head and body, because a client that waits for it
    // holds the body back.
    if (sendsContinue_ &&
        equalsIgnoreCase(parser.get()[beast::http::field::expect], "100-continue")) {
      std::string_view interim = "HTTP/1.1 100 Continue\r\n\r\n";
      co_await asio::async_write(stream, asio::buffer(interim), kAwait);
    }
    auto [bodyEc, bodyBytes] = co_await beast::http::async_read(stream, buffer, parser, kAwait);
    if (bodyEc) {
      co_return;
    }
    FakeRequest request = toFakeRequest(parser.get());
    request.onConnection = onConnection;
    const FakeResponse response = handle(request);
    if (!co_await respond(stream, request, response)) {
      co_return;
    }
  }
}

template <typename Stream>
asio::awaitable<bool> FakeHttpServer::respond(Stream& stream, const FakeRequest& request,
                                              const FakeResponse& response) {
  // The delay comes first, so it also precedes a silent, hung-up or raw answer. Among these,
  // silent wins over hangUp and hangUp over raw.
  if (response.delay.count() > 0) {
    asio::steady_timer wait(stream.get_executor(), response.delay);
    co_await wait.async_wait(kAwait);
  }
  if (response.silent) {
    asio::steady_timer never(stream.get_executor(), asio::steady_timer::time_point::max());
    co_await never.async_wait(kAwait);
    co_return false;
  }
  if (response.hangUp) {
    boost::system::error_code ignored;
    stream.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
    co_return false;
  }
  if (!response.raw.empty()) {
    co_await asio::async_write(stream, asio::buffer(response.raw), kAwait);
    boost::system::error_code ignored;
    stream.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
    co_return false;
  }
  const bool generated = response.generatedBytes > 0 || response.endless;
  const bool chunked = response.chunked || response.endless;
  const std::uint64_t length = generated ? response.generatedBytes : response.body.size();
  const std::string text = head(response, chunked, length);
  if (auto [ec, n] = co_await asio::async_write(stream, asio::buffer(text), kAwait); ec) {
    co_return false;
  }
  // No body follows these heads, though the length is still announced: HEAD for a 5-byte body
  // sends "Content-Length: 5" and nothing more.
  if (request.method == "HEAD" || response.status == 204 || response.status == 304) {
    co_return !response.close;
  }
  if (!co_await writeBody(stream, response, chunked)) {
    co_return false;
  }
  if (!response.straggler.empty()) {
    co_await asio::async_write(stream, asio::buffer(response.straggler), kAwait);
  }
  if (response.closeQuietly) {
    asio::steady_timer pause(stream.get_executor(), std::chrono::milliseconds(20));
    co_await pause.async_wait(kAwait);
    co_return false;
  }
  co_return !response.close;
}

template <typename Stream>
asio::awaitable<bool> FakeHttpServer::writeBody(Stream& stream, const FakeResponse& response,
                                                bool chunked) {
  const bool generated = response.generatedBytes > 0 || response.endless;
  const std::uint64_t length = generated ? response.generatedBytes : response.body.size();
  // Without resetAfter the limit is out of reach. With 100000 and pieces of 65536, the loop sends
  // 65536 and then 34464 bytes before the reset; a shorter body ends normally.
  const std::uint64_t stopAt = response.resetAfter.value_or(UINT64_MAX);
  asio::steady_timer delay(stream.get_executor());
  std::uint64_t sent = 0;
  while ((response.endless || sent < length) && sent < stopAt) {
    std::uint64_t size = std::min<std::uint64_t>(response.writeSize, stopAt - sent);
    if (!response.endless) {
      size = std::min(size, length - sent);
    }
    std::string piece;
    if (!generated) {
      piece = response.body.substr(sent, size);
    } else if (response.generator) {
      piece = response.generator(sent, static_cast<std::size_t>(size));
    } else {
      piece = patternBytes(sent, static_cast<std::size_t>(size));
    }
    // A chunk is its size in hex, the data and a line end: 65536 bytes start with "10000". Without
    // chunking both frame parts are empty, so the same write sends the bare piece.
    const std::string frame = chunked ? fmt::format("{:x}\r\n", piece.size()) : "";
    std::array<asio::const_buffer, 3> buffers = {
        asio::buffer(frame), asio::buffer(piece),
        asio::buffer(std::string_view(chunked ? "\r\n" : ""))};
    if (auto [ec, n] = co_await asio::async_write(stream, buffers, kAwait); ec) {
      co_return false;
    }
    sent += piece.size();
    bodyBytesSent_ += piece.size();
    // Tested after a whole piece, so more than stallAfter can be out: with 100000 and pieces of
    // 65536, the stall begins at 131072.
    if (response.stallAfter && sent >= *response.stallAfter) {
      delay.expires_at(asio::steady_timer::time_point::max());
      co_await delay.async_wait(kAwait);
      co_return false;
    }
    if (response.writeDelay.count() > 0) {
      delay.expires_after(response.writeDelay);
      co_await delay.async_wait(kAwait);
    }
  }
  // Checked before the final chunk, so a limit equal to the body's length still resets and leaves
  // a chunked body unterminated.
  if (sent >= stopAt) {
    reset(stream);
    co_return false;
  }
  if (chunked) {
    std::string_view last = "0\r\n\r\n";
    auto [ec, n] = co_await asio::async_write(stream, asio::buffer(last), kAwait);
    co_return !ec;
  }
  co_return true;
}

}  // namespace waygate::fakes
