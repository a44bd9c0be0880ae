// Where a hop's connection goes and how its request travels: straight to the target, through an
// http proxy's tunnel or a SOCKS5 proxy, or to an http proxy as an absolute-form request (plain
// HTTP through an http proxy, which shares one pool of connections for every target).
#pragma once

#include <boost/url/url.hpp>
#include <cstdint>
#include <string>

#include "client/egress_policy.hpp"
#include "client/transport.hpp"

namespace waygate::client {

struct UpstreamRoute {
  std::string key;   // the pool's key
  std::string host;  // of the target, without brackets
  std::uint16_t port = 0;
  bool https = false;                    // TLS to the target
  bool absoluteForm = false;             // a plain-HTTP request to an http proxy
  const EgressPolicy* egress = nullptr;  // checks the address a direct connection dials
};

// `checkEgress`: the hop must pass the transport's egress policy; its connections are pooled
// apart from those dialled without the check.
UpstreamRoute routeOf(const boost::urls::url& url, const Transport& transport, bool checkEgress);

}  // namespace waygate::client
