// What every loop's share of one client reads: the transport, the overall time-out of a request,
// the TLS context, and the proxy's origin (for its TLS sessions).
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "client/transport.hpp"

namespace waygate::client {

struct ClientSettings {
  Transport transport;
  std::chrono::milliseconds timeout;
  std::shared_ptr<boost::asio::ssl::context> tls;
  std::string proxyOrigin;  // "https://proxy:port" of an https proxy, else empty
};

}  // namespace waygate::client
