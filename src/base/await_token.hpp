// The completion token of the awaited Asio operations that may fail: the error comes back as the
// first element of a tuple instead of as an exception.
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace waygate {

inline constexpr auto kToken = boost::asio::as_tuple(boost::asio::use_awaitable);

}  // namespace waygate
