// Dialling a route: TCP to the target (or to the upstream proxy), then, as the route needs, TLS to
// an https proxy, the proxy's tunnel (CONNECT or SOCKS5) and TLS to the target. The result is a
// connection ready for a request, or an error whose code says where the dial failed
// (UpstreamFailure: dns, refused, connect, proxy, tls, or timeout once it was aborted).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "client/client_loop.hpp"
#include "client/upstream_connection.hpp"
#include "client/upstream_route.hpp"
#include "dns/deadline.hpp"

namespace waygate::client {

class RouteDial {
 public:
  RouteDial(ClientLoop& loop, const UpstreamRoute& route, dns::Deadline deadline);
  RouteDial(const RouteDial&) = delete;
  RouteDial& operator=(const RouteDial&) = delete;

  boost::asio::awaitable<Result<std::unique_ptr<UpstreamConnection>>> run();
  // Ends the dial at once (its deadline struck): whatever it waits on fails.
  void abort();

 private:
  boost::asio::awaitable<Status> connect();
  boost::asio::awaitable<Status> throughProxy();
  boost::asio::awaitable<Status> secure(const std::string& origin, const std::string& host);

  ClientLoop& loop_;
  const ClientSettings& settings_;
  const UpstreamRoute& route_;
  dns::Deadline deadline_;
  boost::asio::ip::tcp::socket socket_;
  std::unique_ptr<UpstreamConnection> connection_;
  bool aborted_ = false;
};

}  // namespace waygate::client
