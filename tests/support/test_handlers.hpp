// Handlers the in-process test servers share.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>

#include "http/router.hpp"
#include "support/arrivals.hpp"

namespace waygate::testing {

// Sends the head at once, then `pieces` pieces "piece0;", "piece1;", ... each `gap` after the one
// before; stops at the first write that fails.
http::Handler slowStream(int pieces, std::chrono::milliseconds gap);

// `handler`, telling `arrivals` each time it starts.
http::Handler announcing(Arrivals& arrivals, http::Handler handler);

// Streams the request body back as it arrives.
boost::asio::awaitable<void> echoBody(http::Context& context);

}  // namespace waygate::testing
