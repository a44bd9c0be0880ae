// Copies bytes both ways between two connections until both directions have ended: what a
// proxy does once a tunnel is open.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <string_view>

namespace waygate::fakes {

// `pending` holds bytes already read from `client` that belong to the tunnel.
boost::asio::awaitable<void> relay(boost::asio::ip::tcp::socket& client,
                                   boost::asio::ip::tcp::socket& server,
                                   std::string_view pending = {});

}  // namespace waygate::fakes
