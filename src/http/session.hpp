// Serves one client connection: requests are read and answered one after another, for as long as
// both sides keep the connection alive, no time limit strikes and the server is not stopping.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "http/connection_slots.hpp"
#include "http/loop_connections.hpp"
#include "http/router.hpp"
#include "http/server_options.hpp"

namespace waygate::http {

// Runs on the loop of `loop`; the connection holds `slot` (of the server) and `loopSlot` (of its
// loop) until it ends.
boost::asio::awaitable<void> serveConnection(boost::asio::ip::tcp::socket socket,
                                             ConnectionSlots::Slot slot,
                                             ConnectionSlots::Slot loopSlot, LoopConnections& loop,
                                             const Router& router, const ServerOptions& options);

}  // namespace waygate::http
