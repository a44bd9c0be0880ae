#include "dns/dial.hpp"

#include <fmt/compile.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include "base/await_token.hpp"

namespace waygate::dns {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Failures are ignored, so a refused option does not stop the dial. A silent idle peer is given up
// after about 15 + 9 * 15 = 150 s.
void setKeepAlive(tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  socket.set_option(asio::socket_base::keep_alive(true), ignored);
  const int idle = 15;
  const int interval = 15;
  const int probes = 9;
  const int fd = socket.native_handle();
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

}  // namespace

std::string joinHostPort(std::string_view host, std::uint16_t port) {
  if (host.find(':') != std::string_view::npos) {
    return fmt::format(FMT_COMPILE("[{}]:{}"), host, port);
  }
  return fmt::format(FMT_COMPILE("{}:{}"), host, port);
}

std::string systemErrorText(const boost::system::error_code& ec) {
  std::string text = ec.message();
  if (!text.empty()) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

asio::awaitable<Status> dialTcp(const CachedDialer& dialer, const DialTarget& target,
                                Deadline deadline, tcp::socket& socket, DialStep& step) {
  step = DialStep::lookup;
  auto address = co_await dialer.addressFor(target.host, deadline);
  if (!address) {
    co_return Error{address.error()};
  }
  const std::string peer = joinHostPort(*address, target.port);
  if (std::chrono::steady_clock::now() >= deadline) {
    step = DialStep::connect;
    co_return Error{fmt::format("dial tcp {}: i/o timeout", peer)};  // no connect after it
  }
  boost::system::error_code ec;
  const tcp::endpoint endpoint(asio::ip::make_address(*address, ec), target.port);
  if (ec) {
    step = DialStep::connect;
    co_return Error{fmt::format("dial tcp: address {}: {}", *address, systemErrorText(ec))};
  }
  if (target.check != nullptr) {
    step = DialStep::admission;
    if (auto admitted = target.check->admit(endpoint.address()); !admitted) {
      co_return Error{fmt::format("dial tcp {}: {}", peer, admitted.error()), admitted.errorCode()};
    }
  }
  step = DialStep::connect;
  if (socket.open(endpoint.protocol(), ec); ec) {
    co_return Error{fmt::format("dial tcp {}: socket: {}", peer, systemErrorText(ec))};
  }
  setKeepAlive(socket);
  std::tie(ec) = co_await socket.async_connect(endpoint, kToken);
  if (ec) {
    co_return Error{fmt::format("dial tcp {}: connect: {}", peer, systemErrorText(ec))};
  }
  co_return success();
}

}  // namespace waygate::dns
