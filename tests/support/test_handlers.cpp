/*
 * Coroutine handlers that send or echo a body piece by piece, giving up quietly once a write
 * fails, and a wrapper that reports each start before passing the request on.
 */
#include "support/test_handlers.hpp"

#include <fmt/format.h>

#include <array>
#include <boost/asio/buffer.hpp>

#include "http/context.hpp"
#include "support/pause.hpp"

namespace waygate::testing {

namespace {

boost::asio::awaitable<void> streamPieces(http::Context& context, int pieces,
                                          std::chrono::milliseconds gap) {
  if (!co_await context.writer().flush()) {
    co_return;
  }
  for (int i = 0; i < pieces; ++i) {
    co_await pause(gap);
    if (!co_await context.writer().write(fmt::format("piece{};", i))) {
      co_return;
    }
  }
}

}  // namespace

http::Handler slowStream(int pieces, std::chrono::milliseconds gap) {
  // Both values are copied into the coroutine's parameters, so it does not depend on this lambda's
  // captures after it suspends.
  return [pieces, gap](http::Context& context) { return streamPieces(context, pieces, gap); };
}

http::Handler announcing(Arrivals& arrivals, http::Handler handler) {
  return [&arrivals, handler = std::move(handler)](http::Context& context) {
    arrivals.arrive();
    return handler(context);
  };
}

boost::asio::awaitable<void> echoBody(http::Context& context) {
  std::array<char, 8192> chunk{};
  while (true) {
    auto got = co_await context.request().body->read(boost::asio::buffer(chunk));
    // The order matters: the size is read only after the error check, and zero bytes mean the body
    // has ended.
    if (!got || *got == 0 || !co_await context.writer().write({chunk.data(), *got})) {
      co_return;
    }
  }
}

}  // namespace waygate::testing
