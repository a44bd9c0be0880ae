// What an idle pooled connection keeps: no read buffer (many idle connections must cost little).
// Its read block goes to the loop's shelf, where the next connection that reads finds it.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <memory>
#include <string>
#include <tuple>

#include "base/buffer_shelf.hpp"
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

// A connection on a socket that has `bytes` to read.
struct Peer {
  Peer(asio::io_context& io, std::shared_ptr<BufferShelf> shelf, std::size_t bytes)
      : acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    tcp::socket client(io);
    client.connect(acceptor.local_endpoint());
    server = acceptor.accept();
    asio::write(server, asio::buffer(std::string(bytes, 'a')));
    connection = std::make_unique<UpstreamConnection>(std::move(client), "http://peer.test:80",
                                                      300 * 1024, std::move(shelf));
  }

  tcp::acceptor acceptor;
  tcp::socket server{acceptor.get_executor()};
  std::unique_ptr<UpstreamConnection> connection;
};

TEST(IdleConnection, ItsReadBlockServesTheNextConnection) {
  constexpr std::size_t kChunk = 64 * 1024;
  asio::io_context io;
  auto shelf = std::make_shared<BufferShelf>(kChunk, 8);
  TimeoutQueue idle(io.get_executor(), std::chrono::seconds(30));
  ConnectionPool pool({}, idle);

  Peer first(io, shelf, 5000);
  auto [ec, read] = fakes::runAwaitable(io, first.connection->readSome(kChunk));
  ASSERT_FALSE(ec) << ec.message();
  const void* block = first.connection->buffer().data().data();
  first.connection->buffer().consume(read);
  ASSERT_TRUE(first.connection->clean());
  ASSERT_TRUE(pool.acquire("http://peer.test:80", false).mayDial);
  pool.release(std::move(first.connection), true);
  ASSERT_EQ(pool.idleConnections("http://peer.test:80"), 1u);
  EXPECT_EQ(shelf->kept(), 1u);

  Peer second(io, shelf, 3000);
  std::tie(ec, read) = fakes::runAwaitable(io, second.connection->readSome(kChunk));
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(read, 3000u);
  EXPECT_EQ(second.connection->buffer().data().data(), block);
  EXPECT_EQ(shelf->kept(), 0u);
  EXPECT_EQ(second.connection->buffer().max_size(), std::size_t{300 * 1024});
}

}  // namespace
}  // namespace waygate::client
