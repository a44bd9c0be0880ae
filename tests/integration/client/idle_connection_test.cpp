// What an idle pooled connection keeps: no read buffer (many idle connections must cost little).
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <string>

#include "base/timeout_queue.hpp"
#include "client/connection_pool.hpp"
#include "fakes/run_awaitable.hpp"

namespace waygate::client {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

TEST(IdleConnection, GivesBackItsReadBuffer) {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  tcp::socket client(io);
  client.connect(acceptor.local_endpoint());
  tcp::socket server = acceptor.accept();
  asio::write(server, asio::buffer(std::string(5000, 'a')));

  auto connection =
      std::make_unique<UpstreamConnection>(std::move(client), "http://peer.test:80", 300 * 1024);
  auto [ec, read] = fakes::runAwaitable(io, connection->readSome(64 * 1024));
  ASSERT_FALSE(ec) << ec.message();
  connection->buffer().consume(connection->buffer().size());  // the answer was read
  ASSERT_GE(connection->buffer().capacity(), std::size_t{64 * 1024});
  ASSERT_TRUE(connection->clean());

  TimeoutQueue idle(io.get_executor(), std::chrono::seconds(30));
  ConnectionPool pool({}, idle);
  ASSERT_TRUE(pool.acquire("http://peer.test:80", false).mayDial);  // the place it was dialled on
  pool.release(std::move(connection), true);
  ASSERT_EQ(pool.idleConnections("http://peer.test:80"), 1u);
  ConnectionPool::Grant again = pool.acquire("http://peer.test:80", false);
  ASSERT_TRUE(again.idle);
  EXPECT_EQ(again.idle->buffer().capacity(), 0u);
  pool.release(std::move(again.idle), false);
}

}  // namespace
}  // namespace waygate::client
