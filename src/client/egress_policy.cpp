/*
 * Decides whether an address may be dialled. admit() tries the cheap and explicit grants first,
 * then the IPv4 address inside an IPv6 one, then public routability; admitHost() applies the same
 * test to a host that is written as an address.
 */
#include "client/egress_policy.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>

#include "client/public_address.hpp"

namespace waygate::client {

namespace ip = boost::asio::ip;

namespace {

// An IP address, or an IPv4 address in one of the older numeric forms that resolvers still read
// as one ("127.1", "2130706433", "0x7f.0.0.1").
std::optional<ip::address> addressIn(std::string_view host) {
  const std::string text(host);
  boost::system::error_code notAnAddress;
  const ip::address address = ip::make_address(text, notAnAddress);
  if (!notAnAddress) {
    return address;
  }
  in_addr numeric{};
  // inet_aton() reads "127.1" as 127.0.0.1. The character test comes first because some
  // implementations accept an address followed by a space and other text.
  if (!text.empty() && text.find_first_not_of("0123456789abcdefABCDEFxX.") == std::string::npos &&
      inet_aton(text.c_str(), &numeric) != 0) {
    // inet_aton() yields network byte order, while address_v4 takes the number in host order.
    return ip::address_v4(ntohl(numeric.s_addr));
  }
  return std::nullopt;
}

}  // namespace

bool EgressPolicy::allows(const ip::address& address) const {
  return std::any_of(allowed_.begin(), allowed_.end(),
                     [&](const IpNetwork& network) { return network.contains(address); });
}

Status EgressPolicy::admit(const ip::address& address) const {
  if (allowAll_ || allows(address)) {
    return success();
  }
  if (address.is_v6()) {
    // This only widens access: a carried address outside the admitted networks still leaves the
    // IPv6 form to the test below.
    if (auto carried = carriedIpv4(address.to_v6()); carried && allows(ip::address(*carried))) {
      return success();
    }
  }
  if (isPubliclyRoutable(address)) {
    return success();
  }
  if (allowSetting_.empty()) {
    return Error{fmt::format("{} is not a public address", address.to_string()),
                 UpstreamFailure::refused};
  }
  return Error{fmt::format("{} is not a public address (add its network to {} to admit it)",
                           address.to_string(), allowSetting_),
               UpstreamFailure::refused};
}

Status EgressPolicy::admitHost(std::string_view host) const {
  const auto address = addressIn(host);
  return address ? admit(*address) : success();
}

}  // namespace waygate::client
