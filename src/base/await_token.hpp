// The completion token of the awaited Asio operations that may fail: the error comes back as the
// first element of a tuple instead of as an exception. The operation is awaited as it is
// (asio::deferred), without the coroutine frame of Asio's own that use_awaitable makes for each.
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/deferred.hpp>

namespace waygate {

inline constexpr auto kToken = boost::asio::as_tuple(boost::asio::deferred);

}  // namespace waygate
