// A request for the proxy client.
#pragma once

#include <boost/url/url.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "base/body_reader.hpp"
#include "base/header_map.hpp"

namespace waygate::client {

struct UpstreamRequest {
  std::string method = "GET";
  std::string url;
  // `url` already read by parseUrl, when the caller has done that; saves reading it again.
  std::optional<boost::urls::url> parsedUrl;
  // Sent in order (see request_head.hpp for what the client computes or adds itself).
  HeaderMap headers;
  // A body held in memory: sent again when a 307 or 308 redirect is followed.
  std::optional<std::string> body;
  // A body read once from the caller (never sent twice). It must stay valid until the response
  // body is destroyed, as an upstream may answer before it has read all of it.
  BodyReader* bodyStream = nullptr;
  // The length of bodyStream when known; otherwise it is sent chunked.
  std::optional<std::uint64_t> bodyLength;
  // Every hop must pass the transport's egress policy: a direct connection is checked on the
  // address it dials, a request through the upstream proxy on the IP address its URL names. For
  // targets that a client of the service chose (the web proxy); off for the service's own.
  bool checkEgress = false;
  // The answer's fields also in a HeaderMap (Response::headers). A caller that only passes the
  // head on reads Response::fields, and the map stays empty.
  bool headerMap = true;
};

}  // namespace waygate::client
