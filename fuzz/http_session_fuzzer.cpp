// The HTTP server end to end: the input is everything a client sends on one connection (one
// request or several, possibly cut short), fed through a socket pair into serveConnection. The
// route table has the health route, the proxy entry page, and stand-ins for the search and
// forwarding routes that run the same request decoding without any outbound traffic.
#include <sys/socket.h>

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <csignal>
#include <exception>
#include <stdexcept>

#include "fuzz_input.hpp"
#include "http/context.hpp"
#include "http/health.hpp"
#include "http/json_writer.hpp"
#include "http/mode.hpp"
#include "http/query_string.hpp"
#include "http/session.hpp"
#include "proxy/proxy_routes.hpp"
#include "proxy/target_decoding.hpp"

namespace {

namespace asio = boost::asio;
namespace http = waygate::http;
using waygate::fuzz::require;
using Local = asio::local::stream_protocol;

constexpr auto kToken = asio::as_tuple(asio::use_awaitable);
// What the client keeps of the answer for checking; the rest is read and dropped.
constexpr std::size_t kKeptAnswer = 64 * 1024;

// GET /?keyword=K&channelUsername=a,b: the search route's parameter reading and answers.
asio::awaitable<void> echoSearch(http::Context& context) {
  const std::string& query = context.request().rawQuery;
  const std::string keyword = http::firstQueryValue(query, "keyword");
  const std::string channels = http::firstQueryValue(query, "channelUsername");
  if (keyword.empty() || channels.empty()) {
    context.renderJson(400, http::jsonObject("error", "missing keyword or channelUsername"));
    co_return;
  }
  http::JsonWriter json;
  json.beginObject().key("keyword").string(keyword).key("channels").string(channels).endObject();
  context.renderJson(200, json.text());
}

// GET /api/proxy/*proxyPath: decodes the target as the forwarding route does, then streams back
// the target and the request body piece by piece (a chunked answer).
asio::awaitable<void> echoTarget(http::Context& context) {
  auto target =
      waygate::proxy::decodeProxyTarget(context.param("proxyPath"), context.request().rawQuery);
  if (!target) {
    context.renderJson(500, http::jsonObject("error", target.error()));
    co_return;
  }
  auto split = waygate::proxy::splitPlaylistPrefix(std::move(target).value());
  context.setHeader("Content-Type",
                    split.playlist ? "application/vnd.apple.mpegurl" : "text/plain");
  if (!co_await context.writer().write(split.url)) {
    co_return;
  }
  std::array<char, 700> piece{};
  while (true) {
    auto got = co_await context.request().body->read(asio::buffer(piece));
    if (!got || *got == 0 || !co_await context.writer().write({piece.data(), *got})) {
      co_return;
    }
  }
}

// GET /fail: a handler that throws, before anything was sent or, with ?late, mid-body.
asio::awaitable<void> fail(http::Context& context) {
  if (context.request().rawQuery == "late") {
    co_await context.writer().write("partial");
  }
  throw std::runtime_error("handler failed");
}

http::Router makeRouter() {
  http::Router router;
  router.get("/md5/", "health", http::handleHealth);
  router.get("/", "search", echoSearch);
  router.get("/api/proxy", "entry", waygate::proxy::HandleProxy);
  router.get("/api/proxy/*proxyPath", "forward", echoTarget);
  router.get("/fail", "fail", fail);
  return router;
}

struct Harness {
  asio::io_context io;
  http::Router router = makeRouter();
  http::ServerOptions options{[](std::string_view) {}, [](std::string_view) {}};
  http::LoopConnections connections{io.get_executor(), options};
};

Harness* harness = nullptr;

void rethrow(const std::exception_ptr& failure) {
  if (failure) {
    std::rethrow_exception(failure);
  }
}

asio::awaitable<void> sendAll(Local::socket& client, std::string_view request) {
  co_await asio::async_write(client, asio::buffer(request), kToken);
  boost::system::error_code ignored;
  client.shutdown(Local::socket::shutdown_send, ignored);
}

asio::awaitable<void> receiveAll(Local::socket& client, std::string& answer) {
  std::array<char, 16 * 1024> piece{};
  while (true) {
    auto [error, got] = co_await client.async_read_some(asio::buffer(piece), kToken);
    answer.append(piece.data(), std::min(got, kKeptAnswer - std::min(kKeptAnswer, answer.size())));
    if (error) {
      break;
    }
  }
  boost::system::error_code ignored;
  client.close(ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::signal(SIGPIPE, SIG_IGN);
  http::setMode(http::Mode::release);
  harness = new Harness;  // NOLINT: lives as long as the process
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<int, 2> fds{};
  require(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds.data()) == 0,
          "socketpair");
  asio::io_context& io = harness->io;
  // The server side is a stream socket like an accepted TCP connection; its peer address reads
  // as "::", an ordinary remote client.
  asio::ip::tcp::socket server(io, asio::ip::tcp::v4(), fds[0]);
  Local::socket client(io, Local(), fds[1]);
  std::string answer;

  // Each side ends by itself: the client shuts its sending side after the input. The loop is run
  // until all three have, not until it is out of work: the time limits' timers stay armed.
  int running = 3;
  auto done = [&running](const std::exception_ptr& failure) {
    --running;
    rethrow(failure);
  };
  asio::co_spawn(io,
                 http::serveConnection(std::move(server), {}, {}, harness->connections,
                                       harness->router, harness->options),
                 done);
  asio::co_spawn(io, sendAll(client, waygate::fuzz::asText(data, size)), done);
  asio::co_spawn(io, receiveAll(client, answer), done);
  io.restart();
  while (running > 0) {
    io.run_one();
  }

  require(answer.empty() || answer.starts_with("HTTP/1.1 ") || answer.starts_with("HTTP/1.0 "),
          "the server answers with a status line or not at all");
  return 0;
}
