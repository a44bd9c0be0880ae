// Serves one client connection: requests are read and answered one after another, for as long as
// both sides keep the connection alive.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "http/router.hpp"
#include "http/server_options.hpp"

namespace waygate::http {

boost::asio::awaitable<void> serveConnection(boost::asio::ip::tcp::socket socket,
                                             const Router& router, const ServerOptions& options);

}  // namespace waygate::http
