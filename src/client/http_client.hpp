// The outbound client: every outbound request of the service goes through it. A request runs on
// the calling coroutine's worker loop, with that loop's share of the client (its connection pool,
// TLS sessions and timers); only the DNSCache and the read-only settings are shared between
// loops. One request, its redirects and its whole body share one overall deadline, unless the
// caller relays the body for as long as it keeps moving (ResponseBody::cutOnlyWhenSilent).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>

#include "base/result.hpp"
#include "client/client_settings.hpp"
#include "client/response.hpp"
#include "client/transport.hpp"
#include "client/upstream_request.hpp"

namespace waygate::client {

class HttpClient {
 public:
  static constexpr std::chrono::milliseconds kTimeout{10'000};

  explicit HttpClient(Transport transport, std::chrono::milliseconds timeout = kTimeout);

  // Sends the request, following redirects, and returns the last answer's head with its body
  // to read; or the error text: Get "http://x/": <cause>.
  boost::asio::awaitable<Result<Response>> send(UpstreamRequest request) const;

  std::chrono::milliseconds timeout() const { return settings_->timeout; }

 private:
  std::shared_ptr<const ClientSettings> settings_;
};

}  // namespace waygate::client
