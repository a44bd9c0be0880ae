/*
 * Runs one dial as nested coroutines: run() awaits connect(), which opens socket_, moves it into
 * connection_ and layers the proxy's tunnel and the target's TLS on top as the route needs. A
 * failed step returns an Error that travels back up, gaining its UpstreamFailure code on the way,
 * and run() turns it into a timeout if the deadline has passed. abort() works from outside the
 * suspended chain through the shared socket_, connection_ and aborted_. run() gives connection_
 * away at the end, so an object serves one dial.
 */
#include "client/route_dial.hpp"

#include "client/close_timer.hpp"
#include "client/error_text.hpp"
#include "client/proxy_tunnel.hpp"
#include "client/tls_failure.hpp"
#include "client/upstream_failure.hpp"
#include "dns/dial.hpp"

namespace waygate::client {

namespace asio = boost::asio;

namespace {

Error proxyFailure(const std::string& cause) {
  return Error{"proxyconnect tcp: " + cause, UpstreamFailure::proxy};
}

}  // namespace

RouteDial::RouteDial(ClientLoop& loop, const UpstreamRoute& route, dns::Deadline deadline)
    : loop_(loop),
      settings_(loop.settings()),
      route_(route),
      deadline_(deadline),
      socket_(loop.io()) {}

// The socket is in socket_ until the TCP dial ends and in connection_ afterwards, so both are
// closed. Once run() has moved connection_ out, the pointer is null and the connection handed over
// is left alone.
void RouteDial::abort() {
  aborted_ = true;
  boost::system::error_code ignored;
  socket_.close(ignored);
  if (connection_) {
    connection_->close();
  }
}

asio::awaitable<Result<std::unique_ptr<UpstreamConnection>>> RouteDial::run() {
  Status dialed = co_await connect();
  // A dial that fails once the deadline has passed failed because of it, even when the loop has
  // not yet run the deadline's own callback (a place in the pool freed in the same instant).
  if (aborted_ || (!dialed && std::chrono::steady_clock::now() >= deadline_)) {
    // An abort overrides even a dial that succeeded, because its connection is already closed; a
    // deadline that has merely passed replaces only a failure.
    co_return Error{std::string(kHeadTimeout), UpstreamFailure::timeout};
  }
  if (!dialed) {
    co_return Error{dialed.error(), dialed.errorCode()};
  }
  co_return std::move(connection_);
}

asio::awaitable<Status> RouteDial::connect() {
  const Transport& transport = settings_.transport;
  const auto& proxy = transport.proxy;
  const dns::DialTarget target = proxy ? dns::DialTarget{proxy->host, proxy->port}
                                       : dns::DialTarget{route_.host, route_.port, route_.egress};
  dns::DialStep step = dns::DialStep::lookup;
  auto dialed = co_await dns::dialTcp(transport.dial, target, deadline_, socket_, step);
  if (!dialed) {
    if (proxy) {
      co_return proxyFailure(dialed.error());
    }
    const UpstreamFailure failure = step == dns::DialStep::lookup      ? UpstreamFailure::dns
                                    : step == dns::DialStep::admission ? UpstreamFailure::refused
                                                                       : UpstreamFailure::connect;
    co_return Error{dialed.error(), failure};
  }
  // The abort can strike after the TCP connect has succeeded but before this coroutine resumes;
  // dialed then still reports success for a closed socket.
  if (aborted_) {
    co_return Error{std::string(kHeadTimeout), UpstreamFailure::timeout};
  }
  connection_ = std::make_unique<UpstreamConnection>(
      std::move(socket_), route_.key, transport.maxResponseHeadBytes + transport.readChunk,
      loop_.readBlocks());
  if (proxy) {
    if (auto tunnel = co_await throughProxy(); !tunnel) {
      co_return tunnel;
    }
  }
  if (!route_.https) {
    co_return success();
  }
  // TlsSessions keeps a pointer to the origin string, not a copy, so the string must live as long
  // as the TLS layer, which can outlast this dial.
  auto secured = co_await secure(connection_->key(), route_.host);
  if (!secured) {
    co_return Error{secured.error(), UpstreamFailure::tls};
  }
  co_return success();
}

// TLS to an https proxy, then the tunnel to the target: SOCKS5 always, CONNECT for an https
// target (a plain-HTTP request goes to an http proxy as it is).
asio::awaitable<Status> RouteDial::throughProxy() {
  const Transport& transport = settings_.transport;
  const UpstreamProxy& proxy = *transport.proxy;
  if (proxy.scheme == "https") {
    if (auto secured = co_await secure(settings_.proxyOrigin, proxy.host); !secured) {
      co_return proxyFailure(secured.error());
    }
  }
  if (proxy.isSocks()) {
    if (auto tunnel = co_await socks5Connect(*connection_, proxy, {route_.host, route_.port});
        !tunnel) {
      co_return proxyFailure(tunnel.error());
    }
  } else if (route_.https) {
    const ResponseParser::Limits limits{transport.maxResponseHeadBytes,
                                        transport.maxResponseFields};
    auto tunnel = co_await httpConnect(*connection_, proxy, {route_.host, route_.port}, limits,
                                       transport.proxyConnectTimeout);
    if (!tunnel) {
      co_return Error{tunnel.error(), UpstreamFailure::proxy};
    }
  }
  co_return success();
}

// Errors leave here without a code: connect() adds tls, throughProxy() adds proxy.
asio::awaitable<Status> RouteDial::secure(const std::string& origin, const std::string& host) {
  connection_->addTls(*settings_.tls);
  loop_.tls().prepare(connection_->tls(), origin, host);
  CloseTimer limit(*connection_, settings_.transport.tlsHandshakeTimeout);
  const auto ec = co_await connection_->handshake();
  if (!ec) {
    co_return success();
  }
  // A close by the timer reaches the handshake as an ordinary error, so the timer is asked before
  // the error is put into words.
  if (limit.fired()) {
    co_return Error{std::string(kTlsHandshakeTimeout)};
  }
  co_return Error{tlsFailure(connection_->tls(), ec, host)};
}

}  // namespace waygate::client
