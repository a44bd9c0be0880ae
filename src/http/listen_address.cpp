/*
 * Turns a "host:port" text into a listening acceptor. listenOn splits the text, has resolvePort
 * read the port, and tries one or two endpoints until one opens, binds and listens. A bad port or
 * host ends the attempt at once, while a socket failure moves on to the next endpoint and the
 * latest one is reported if none works. Hosts are literal addresses; names are not looked up.
 */
#include "http/listen_address.hpp"

#include <fmt/format.h>
#include <netdb.h>

#include <array>
#include <boost/asio/ip/v6_only.hpp>
#include <charconv>
#include <string>
#include <vector>

namespace waygate::http {
namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// A port number, or a service name from the services database.
Result<unsigned short> resolvePort(std::string_view text) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The digits must fill the whole text: "80" is a number, while "80a" stops at the letter and
  // goes on to the service lookup.
  if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) {
    if (value > 65535) {
      return Error{fmt::format("listen tcp: address {}: invalid port", text)};
    }
    return static_cast<unsigned short>(value);
  }
  // A number too large even for unsigned is a bad port, not a service name to look up.
  if (ec == std::errc::result_out_of_range) {
    return Error{fmt::format("listen tcp: address {}: invalid port", text)};
  }
  servent entry{};
  servent* found = nullptr;
  std::array<char, 1024> scratch{};
  std::string name(text);
  if (!name.empty() &&
      getservbyname_r(name.c_str(), "tcp", &entry, scratch.data(), scratch.size(), &found) == 0 &&
      found != nullptr) {
    // The services database gives the port in network byte order.
    return ntohs(static_cast<uint16_t>(found->s_port));
  }
  return Error{fmt::format("listen tcp: lookup tcp/{}: unknown port", text)};
}

}  // namespace

Result<tcp::acceptor> listenOn(asio::io_context& io, std::string_view address) {
  // The last colon separates the port, so "[::1]:80" splits into "[::1]" and "80", and the
  // brackets are then stripped.
  auto colon = address.rfind(':');
  if (colon == std::string_view::npos) {
    return Error{fmt::format("listen tcp {}: missing port in address", address)};
  }
  std::string_view host = address.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  auto port = resolvePort(address.substr(colon + 1));
  if (!port) {
    return Error{port.error()};
  }
  boost::system::error_code ec;
  std::vector<tcp::endpoint> candidates;
  if (host.empty()) {
    // IPv6 comes first because its socket can take IPv4 clients too; the IPv4 endpoint is the
    // fallback.
    candidates = {tcp::endpoint(tcp::v6(), *port), tcp::endpoint(tcp::v4(), *port)};
  } else {
    auto ip = asio::ip::make_address(std::string(host), ec);
    if (ec) {
      return Error{fmt::format("listen tcp {}: bad address {}", address, host)};
    }
    candidates = {tcp::endpoint(ip, *port)};
  }
  std::string failure;
  for (const tcp::endpoint& endpoint : candidates) {
    tcp::acceptor acceptor(io);
    if (acceptor.open(endpoint.protocol(), ec); ec) {
      failure = fmt::format("listen tcp {}: socket: {}", address, ec.message());
      continue;
    }
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    // Has to be set before bind for the wildcard IPv6 socket to accept IPv4 as well.
    if (endpoint.address().is_v6() && endpoint.address().is_unspecified()) {
      acceptor.set_option(asio::ip::v6_only(false), ec);
    }
    if (acceptor.bind(endpoint, ec); ec) {
      failure = fmt::format("listen tcp {}: bind: {}", address, ec.message());
      continue;
    }
    if (acceptor.listen(asio::socket_base::max_listen_connections, ec); ec) {
      failure = fmt::format("listen tcp {}: listen: {}", address, ec.message());
      continue;
    }
    return acceptor;
  }
  return Error{failure};
}

}  // namespace waygate::http
