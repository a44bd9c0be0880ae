// GET /md5/: {"status":"healthy"}.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "http/context.hpp"

namespace waygate::http {

boost::asio::awaitable<void> handleHealth(Context& context);

}  // namespace waygate::http
