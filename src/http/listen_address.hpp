// Opening a listening socket on "host:port", as the server and the metrics listener do.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <string_view>

#include "base/result.hpp"

namespace waygate::http {

// Binds and listens on "host:port" on `io`'s loop; an empty host means every local address (IPv6
// and IPv4), the port is a number or a service name. Errors read like
// "listen tcp :9999: bind: address already in use".
Result<boost::asio::ip::tcp::acceptor> listenOn(boost::asio::io_context& io,
                                                std::string_view address);

}  // namespace waygate::http
