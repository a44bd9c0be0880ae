// The TLS settings that every outbound connection of one client shares: the system's trusted
// roots plus an extra CA file when one is configured, peer verification, TLS 1.2 or newer, no
// ALPN (HTTP/1.1 only), and client-side sessions handed to TlsSessions for resumption.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>

namespace waygate::client {

// A CA file that cannot be read is logged, and the system store alone is trusted.
std::shared_ptr<boost::asio::ssl::context> makeTlsContext(const std::string& caFile);

}  // namespace waygate::client
