/*
 * Answers scrapes on a socket of its own: listen binds it, start spawns the accept coroutine, and
 * each accepted socket gets a serve coroutine that reads a request, builds the answer and writes
 * it, over and over while the connection is kept alive. listen must have succeeded before start,
 * because the accept loop dereferences acceptor_. The coroutines and the posted part of stop run
 * on io_, so they share stopping_ and the time limits without a lock.
 */
#include "http/metrics_listener.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "base/await_token.hpp"
#include "http/accept_loop.hpp"
#include "http/listen_address.hpp"

namespace waygate::http {
namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

namespace {

// A scrape is a short GET; anything larger is not one.
constexpr std::uint32_t kHeadLimit = 16 * 1024;
constexpr std::uint64_t kBodyLimit = std::uint64_t{16} * 1024;

using Request = beast::http::request<beast::http::string_body>;
using Answer = beast::http::response<beast::http::string_body>;

// The text a scrape gets (HEAD: its head alone), 405 for another method on the path, 404 for
// any other path.
Answer answerTo(const Request& request, const std::function<std::string()>& render) {
  const std::string_view target = request.target();
  // The query does not count: "/metrics?x=1" is compared as "/metrics". Without a "?" find gives
  // npos, and substr keeps the whole target.
  const bool metricsPath = target.substr(0, target.find('?')) == "/metrics";
  const bool head = request.method() == beast::http::verb::head;
  Answer answer(beast::http::status::ok, request.version());
  if (metricsPath && (head || request.method() == beast::http::verb::get)) {
    answer.set(beast::http::field::content_type, kMetricsContentType);
    answer.body() = render();
  } else if (metricsPath) {
    answer.result(beast::http::status::method_not_allowed);
    answer.set(beast::http::field::allow, "GET, HEAD");
    answer.set(beast::http::field::content_type, "text/plain");
    answer.body() = "405 method not allowed";
  } else {
    answer.result(beast::http::status::not_found);
    answer.set(beast::http::field::content_type, "text/plain");
    answer.body() = "404 page not found";
  }
  // Sets Content-Length from the body, so it has to run before the HEAD case empties it.
  answer.prepare_payload();
  if (head) {
    answer.body().clear();  // Content-Length stays that of the text
  }
  return answer;
}

}  // namespace

MetricsListener::MetricsListener(asio::io_context& io, std::function<std::string()> render,
                                 std::chrono::milliseconds timeLimit, std::size_t connectionLimit)
    : io_(io),
      render_(std::move(render)),
      limits_(io.get_executor(), timeLimit),
      slots_(connectionLimit) {}

Status MetricsListener::listen(std::string_view address) {
  auto acceptor = listenOn(io_, address);
  if (!acceptor) {
    return Error{acceptor.error()};
  }
  acceptor_.emplace(std::move(*acceptor));
  return success();
}

unsigned short MetricsListener::port() const {
  // Asks the socket rather than the address given, so a bind to port 0 shows the port the system
  // chose.
  return acceptor_ ? acceptor_->local_endpoint().port() : 0;
}

void MetricsListener::start() {
  asio::co_spawn(io_, acceptLoop(), asio::detached);
}

void MetricsListener::stop() {
  // Posted, so that the flag and the acceptor are touched on the loop alone. A connection waiting
  // in a read is not woken: it answers one more request without keep-alive, or runs into its time
  // limit.
  asio::post(io_, [this] {
    stopping_ = true;
    if (acceptor_) {
      boost::system::error_code ignored;
      acceptor_->close(ignored);
    }
  });
}

asio::awaitable<void> MetricsListener::acceptLoop() {
  co_await acceptConnections(
      *acceptor_, slots_, AtLimit::close, [this]() -> asio::io_context& { return io_; },
      [this](tcp::socket socket, ConnectionSlots::Slot slot) {
        // The slot moves into the coroutine with the socket and is given back when serve ends,
        // however it ends.
        asio::co_spawn(io_, serve(std::move(socket), std::move(slot)), asio::detached);
      });
}

asio::awaitable<void> MetricsListener::serve(tcp::socket socket,
                                             ConnectionSlots::Slot /*held while served*/) {
  // When the limit runs out the socket's pending operation is cancelled; it then completes with an
  // error, and the loop below ends.
  TimeoutQueue::Entry limit([&socket] {
    boost::system::error_code ignored;
    socket.cancel(ignored);
  });
  // Outlives the single request: bytes of a following request that were read along with this one
  // wait here for the next round.
  beast::flat_buffer buffer;
  while (!stopping_) {
    // A parser takes one message, hence a new one each round.
    beast::http::request_parser<beast::http::string_body> parser;
    parser.header_limit(kHeadLimit);
    parser.body_limit(kBodyLimit);
    limit.start(limits_);
    auto [readError, read] = co_await beast::http::async_read(socket, buffer, parser, kToken);
    limit.stop();
    if (readError) {
      break;
    }
    const Request& request = parser.get();
    Answer response = answerTo(request, render_);
    // stopping_ is looked at again, as it may have been set while the read was suspended.
    response.keep_alive(request.keep_alive() && !stopping_);
    limit.start(limits_);
    auto [writeError, written] = co_await beast::http::async_write(socket, response, kToken);
    limit.stop();
    if (writeError || !response.keep_alive()) {
      break;
    }
  }
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
}

}  // namespace waygate::http
