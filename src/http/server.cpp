/*
 * Accepts connections on the pool's first loop and serves each in a coroutine on a chosen loop.
 * listen() must succeed before start(), since acceptLoop() dereferences the acceptor. stop() posts
 * to the first loop, so closing the acceptor and setting stopping_ happen on the loop that
 * accepts; drain() then waits there for the connections before it interrupts the pool.
 */
#include "http/server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>

#include "base/await_token.hpp"
#include "http/accept_loop.hpp"
#include "http/listen_address.hpp"
#include "http/session.hpp"

namespace waygate::http {
namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// How often a stopping server looks whether the last connection has closed.
constexpr auto kDrainPoll = std::chrono::milliseconds(10);

std::size_t connectionLimitOf(const ServerOptions& options) {
  return options.connectionLimit != 0 ? options.connectionLimit
                                      : connectionLimitFor(openFileLimit());
}

}  // namespace

// slots_ reads options_, not the moved-from parameter, so options_ must stay declared ahead of it.
Server::Server(WorkerPool& pool, const Router& router, ServerOptions options)
    : pool_(pool),
      router_(router),
      options_(std::move(options)),
      slots_(connectionLimitOf(options_)) {
  for (std::size_t i = 0; i < pool_.size(); ++i) {
    loops_.push_back(std::make_unique<LoopConnections>(pool_.at(i).get_executor(), options_));
    loopSlots_.emplace_back(options_.loopFill);
  }
}

Server::~Server() = default;

Status Server::listen(std::string_view address) {
  auto acceptor = listenOn(pool_.at(0), address);
  if (!acceptor) {
    return Error{acceptor.error()};
  }
  acceptor_.emplace(std::move(*acceptor));
  return success();
}

unsigned short Server::port() const {
  return acceptor_ ? acceptor_->local_endpoint().port() : 0;
}

void Server::start() {
  asio::co_spawn(pool_.at(0), acceptLoop(), asio::detached);
}

void Server::stop() {
  asio::post(pool_.at(0), [this] { beginStop(); });
}

void Server::beginStop() {
  if (stopping_) {
    return;
  }
  stopping_ = true;
  if (acceptor_) {
    boost::system::error_code ignored;
    acceptor_->close(ignored);
  }
  for (std::size_t i = 0; i < loops_.size(); ++i) {
    // Posted so that each loop stops its own connections on its own thread of work, not from the
    // first loop.
    asio::post(pool_.at(i), [&loop = *loops_[i]] { loop.stop(); });
  }
  asio::co_spawn(pool_.at(0), drain(), asio::detached);
}

asio::awaitable<void> Server::drain() {
  const auto deadline = std::chrono::steady_clock::now() + options_.drainTimeout;
  asio::steady_timer timer(pool_.at(0));
  // Polls every 10 ms until no slot is open or the deadline passes; either way the pool is
  // interrupted.
  while (slots_.open() > 0 && std::chrono::steady_clock::now() < deadline) {
    timer.expires_after(kDrainPoll);
    co_await timer.async_wait(kToken);
  }
  pool_.interrupt();
}

std::size_t Server::loopForNext() {
  // With three loops this yields 0, 1, 2, 0 and so on.
  if (options_.loopFill == 0) {
    const std::size_t next = nextLoop_;
    nextLoop_ = (nextLoop_ + 1) % pool_.size();
    return next;
  }
  std::size_t fewest = 0;
  for (std::size_t i = 0; i < loopSlots_.size(); ++i) {
    if (!loopSlots_[i].full()) {
      return i;
    }
    // Strictly fewer, so the lowest index wins a tie: when all are full, open counts of 3, 2 and 2
    // choose loop 1.
    if (loopSlots_[i].open() < loopSlots_[fewest].open()) {
      fewest = i;
    }
  }
  return fewest;
}

asio::awaitable<void> Server::acceptLoop() {
  // The first callback sets it and the second reads it, so a socket and the coroutine serving it
  // get the same loop.
  std::size_t index = 0;  // of the loop the connection being accepted goes to
  co_await acceptConnections(
      *acceptor_, slots_, AtLimit::pause,
      [this, &index]() -> asio::io_context& {
        index = loopForNext();
        return pool_.at(index);
      },
      [this, &index](tcp::socket socket, ConnectionSlots::Slot slot) {
        boost::system::error_code ignored;
        // A failure to set either option is ignored, and the connection is served all the same.
        socket.set_option(tcp::no_delay(true), ignored);
        socket.set_option(asio::socket_base::keep_alive(true), ignored);
        asio::co_spawn(pool_.at(index),
                       serveConnection(std::move(socket), std::move(slot), loopSlots_[index].take(),
                                       *loops_[index], router_, options_),
                       asio::detached);
      });
}

}  // namespace waygate::http
