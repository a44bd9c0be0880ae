// A check of the address a connection is about to be dialled to, after the name lookup and before
// the connect: nothing is sent to an address it refuses. Its owner (the web proxy's egress policy)
// decides which addresses pass and what the refusal says.
#pragma once

#include <boost/asio/ip/address.hpp>

#include "base/result.hpp"

namespace waygate::dns {

class AddressCheck {
 public:
  virtual ~AddressCheck() = default;

  virtual Status admit(const boost::asio::ip::address& address) const = 0;
};

}  // namespace waygate::dns
