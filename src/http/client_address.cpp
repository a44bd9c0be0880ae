#include "http/client_address.hpp"

#include <optional>

namespace waygate::http {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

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
  std::string_view first;
  bool atFirst = true;
  while (true) {
    auto comma = header.find(',');
    std::string_view item = trim(header.substr(0, comma));
    if (!isIpAddress(item)) {
      return std::nullopt;
    }
    if (atFirst) {
      first = item;
      atFirst = false;
    }
    if (comma == std::string_view::npos) {
      return std::string(first);
    }
    header.remove_prefix(comma + 1);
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
