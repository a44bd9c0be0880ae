// Which addresses the web proxy's requests may be sent to: publicly routable ones, and those of
// the networks the operator admitted (WAYGATE_TARGET_ALLOW), or every address when the check is
// off. The address judged is the one dialled, after the name lookup; an IPv6 form that carries an
// IPv4 address is admitted when that IPv4 address is.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <string_view>
#include <vector>

#include "base/ip_network.hpp"
#include "base/result.hpp"
#include "client/upstream_failure.hpp"
#include "dns/address_check.hpp"

namespace waygate::client {

class EgressPolicy : public dns::AddressCheck {
 public:
  // Public addresses only.
  EgressPolicy() = default;
  EgressPolicy(std::vector<IpNetwork> allowed, bool allowAll)
      : allowed_(std::move(allowed)), allowAll_(allowAll) {}

  // The refusal names the address and the variable that admits it, with the code
  // UpstreamFailure::refused.
  Status admit(const boost::asio::ip::address& address) const override;
  // `host` as an upstream proxy gets it: an IP address (or an IPv4 address in a numeric form that
  // resolvers read as one, such as "127.1") is judged as above; a name is the proxy's to resolve,
  // and admitted here.
  Status admitHost(std::string_view host) const;

 private:
  bool allows(const boost::asio::ip::address& address) const;

  std::vector<IpNetwork> allowed_;
  bool allowAll_ = false;
};

}  // namespace waygate::client
