// Runs a coroutine to completion on a test's own io_context and hands back its result. The loop
// stops as soon as the coroutine is done, even if other work (idle connections, resolver
// sockets) is still registered on it.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <optional>

namespace waygate::fakes {

inline void runAwaitable(boost::asio::io_context& io, boost::asio::awaitable<void> task) {
  std::exception_ptr failure;
  boost::asio::co_spawn(io, std::move(task), [&](std::exception_ptr error) {
    failure = error;
    io.stop();
  });
  io.restart();
  io.run();
  if (failure) {
    std::rethrow_exception(failure);
  }
}

template <typename T>
T runAwaitable(boost::asio::io_context& io, boost::asio::awaitable<T> task) {
  std::optional<T> result;
  auto store = [](boost::asio::awaitable<T> inner,
                  std::optional<T>& out) -> boost::asio::awaitable<void> {
    out.emplace(co_await std::move(inner));
  };
  runAwaitable(io, store(std::move(task), result));
  return std::move(*result);
}

}  // namespace waygate::fakes
