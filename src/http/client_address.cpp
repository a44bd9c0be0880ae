#include "http/client_address.hpp"

#include <optional>

namespace waygate::http {
namespace {

bool isIpAddress(std::string_view text) {
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(std::string(text), ec);
  // Zones ("fe80::1%eth0") are not plain addresses.
  return !ec && !(address.is_v6() && address.to_v6().scope_id() != 0);
}

// The first entry of a comma-separated list of addresses, when every entry is an address.
std::optional<std::string> firstOfAddressList(std::string_view header) {
  if (header.empty()) {
    return std::nullopt;
  }
  std::optional<std::string> first;
  const bool allAddresses = everyListElement(header, [&](std::string_view item) {
    if (!isIpAddress(item)) {
      return false;
    }
    if (!first) {
      first.emplace(item);
    }
    return true;
  });
  return allAddresses ? first : std::nullopt;
}

}  // namespace

boost::asio::ip::address unmapped(const boost::asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

std::string clientAddress(const HeaderMap& headers, const boost::asio::ip::address& peer) {
  const auto address = unmapped(peer);
  if (address.is_loopback()) {
    for (std::string_view name : {"X-Forwarded-For", "X-Real-IP"}) {
      if (auto forwarded = firstOfAddressList(headers.get(name))) {
        return *forwarded;
      }
    }
  }
  return address.to_string();
}

}  // namespace waygate::http
