// Taking connections off a listening socket, for the service's port and the metrics listener
// alike. Each accepted connection holds a slot of a ConnectionSlots for as long as it is open;
// with every slot taken, the loop either pauses (new connections wait in the listen backlog until
// one closes) or takes each new connection and closes it at once. When accepting fails (out of
// descriptors, say) it waits before it tries again, 5 ms and twice as long after each failure in
// a row up to a second, so that a lasting condition never makes it spin. It ends when the
// acceptor is closed.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <functional>

#include "http/connection_slots.hpp"

namespace waygate::http {

enum class AtLimit {
  pause,  // stop accepting until a connection closes
  close,  // accept, and close the connection at once
};

// The loop the next connection's socket belongs to, named before it is accepted.
using NextLoop = std::function<boost::asio::io_context&()>;
// Takes an accepted connection and its slot, on the accepting loop.
using ServeAccepted = std::function<void(boost::asio::ip::tcp::socket, ConnectionSlots::Slot)>;

boost::asio::awaitable<void> acceptConnections(boost::asio::ip::tcp::acceptor& acceptor,
                                               ConnectionSlots& slots, AtLimit atLimit,
                                               NextLoop nextLoop, ServeAccepted serve);

}  // namespace waygate::http
