// Which addresses the web proxy's requests may be sent to: publicly routable ones, and those of
// the networks the operator admitted, or every address when the check is off. The address judged is
// the one dialled, after the name lookup; an IPv6 form that carries an IPv4 address is admitted
// when that IPv4 address is.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <string>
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
  // `allowSetting` names, in a refusal, the setting through which the operator admits networks.
  EgressPolicy(std::vector<IpNetwork> allowed, bool allowAll, std::string allowSetting = {})
      : allowed_(std::move(allowed)), allowAll_(allowAll), allowSetting_(std::move(allowSetting)) {}

  // The refusal names the address (and the setting that admits it, when there is one), with the
  // code UpstreamFailure::refused.
  Status admit(const boost::asio::ip::address& address) const override;
  // `host` as an upstream proxy gets it: an IP address (or an IPv4 address in a numeric form that
  // resolvers read as one, such as "127.1") is judged as above; a name is the proxy's to resolve,
  // and admitted here.
  Status admitHost(std::string_view host) const;

 private:
  bool allows(const boost::asio::ip::address& address) const;

  std::vector<IpNetwork> allowed_;
  bool allowAll_ = false;
  std::string allowSetting_;
};

}  // namespace waygate::client
