#include "http/client_address.hpp"

#include <optional>

#include "base/http_token.hpp"

namespace waygate::http {
namespace {

std::optional<boost::asio::ip::address> parseAddress(std::string_view text) {
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(std::string(text), ec);
  // Zones ("fe80::1%eth0") are not plain addresses.
  if (ec || (address.is_v6() && address.to_v6().scope_id() != 0)) {
    return std::nullopt;
  }
  return address;
}

// A reverse proxy appends the address it got the request from, so the list is read from the
// right: loopback entries are proxies on this machine and are passed over; the first other
// address is the client (or the leftmost entry, when all are loopback). An entry that is no
// address ends the walk without a result: what lies left of it cannot be trusted.
std::optional<std::string> clientOfList(std::string_view header) {
  if (header.empty()) {
    return std::nullopt;
  }
  while (true) {
    const auto comma = header.rfind(',');
    const std::string_view entry =
        trimOptionalWhitespace(comma == std::string_view::npos ? header : header.substr(comma + 1));
    const auto address = parseAddress(entry);
    if (!address) {
      return std::nullopt;
    }
    if (comma == std::string_view::npos || !unmapped(*address).is_loopback()) {
      return std::string(entry);
    }
    header = header.substr(0, comma);
  }
}

}  // namespace

boost::asio::ip::address unmapped(const boost::asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

std::string clientAddress(const HeaderMap& headers, const boost::asio::ip::address& peer) {
  return PeerAddress(peer).clientOf(headers);
}

PeerAddress::PeerAddress(const boost::asio::ip::address& peer)
    : text_(unmapped(peer).to_string()), loopback_(unmapped(peer).is_loopback()) {}

std::string PeerAddress::clientOf(const HeaderMap& headers) const {
  if (loopback_) {
    for (std::string_view name : {"X-Forwarded-For", "X-Real-IP"}) {
      if (auto forwarded = clientOfList(headers.get(name))) {
        return *forwarded;
      }
    }
  }
  return text_;
}

}  // namespace waygate::http
