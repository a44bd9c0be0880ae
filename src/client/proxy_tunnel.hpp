// Tunnels to a target through an upstream proxy, over a connection already open to the proxy:
// HTTP CONNECT (with Basic credentials; any answer but 200 fails with its reason phrase, as
// received) or a SOCKS5 CONNECT that hands the target's host name to the proxy.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "base/result.hpp"
#include "client/response_parser.hpp"
#include "client/upstream_connection.hpp"
#include "client/upstream_proxy.hpp"

namespace waygate::client {

struct TunnelTarget {
  std::string_view host;  // without brackets
  std::uint16_t port = 0;
};

boost::asio::awaitable<Status> httpConnect(UpstreamConnection& connection,
                                           const UpstreamProxy& proxy, TunnelTarget target,
                                           ResponseParser::Limits limits,
                                           std::chrono::steady_clock::duration answerWait);

// Errors read "socks connect tcp <proxy>-><target>: <cause>".
boost::asio::awaitable<Status> socks5Connect(UpstreamConnection& connection,
                                             const UpstreamProxy& proxy, TunnelTarget target);

// Reads until the connection's buffer holds at least `size` bytes; "EOF" or the read's error.
boost::asio::awaitable<Status> fill(UpstreamConnection& connection, std::size_t size);

}  // namespace waygate::client
