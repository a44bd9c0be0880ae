// An awaitable that completes at once with an error: for a function that hands back the awaitable
// of the work it starts, and finds out before any wait that the work cannot start. Only that path
// pays for the coroutine frame.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "base/result.hpp"

namespace waygate {

template <typename T>
boost::asio::awaitable<Result<T>> failedAwaitable(Error error) {
  co_return error;
}

}  // namespace waygate
