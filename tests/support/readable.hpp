// Waiting for a peer on a socket of the test's own, without reading from it.
#pragma once

#include <poll.h>

#include <boost/asio/ip/tcp.hpp>
#include <chrono>

namespace waygate::testing {

// Whether the peer has sent something (or closed) within `wait`; nothing is read.
inline bool readableWithin(boost::asio::ip::tcp::socket& socket, std::chrono::milliseconds wait) {
  pollfd fd{socket.native_handle(), POLLIN, 0};
  return ::poll(&fd, 1, static_cast<int>(wait.count())) > 0;
}

}  // namespace waygate::testing
