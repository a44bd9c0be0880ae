// The worker loop a coroutine runs on: the client's per-loop state and c-ares channels hang off it.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>

namespace waygate::dns {

// The io_context behind the executor, or nullptr when the coroutine runs elsewhere.
boost::asio::io_context* eventLoopOf(const boost::asio::any_io_executor& executor);

}  // namespace waygate::dns
