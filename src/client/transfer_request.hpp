// One hop as libcurl performs it: everything decided before the transfer starts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/body_reader.hpp"

namespace waygate::client {

struct TransferRequest {
  std::string method;
  std::string url;  // without user information and fragment
  std::string host;
  std::vector<std::string> headerLines;
  std::string connectTo;    // CURLOPT_CONNECT_TO entry pinning the target, or empty
  std::string resolve;      // CURLOPT_RESOLVE entry pinning the proxy's host, or empty
  std::string dialAddress;  // "ip:port" the connection goes to, for error texts

  // At most one of the two bodies; neither for a request without a body.
  std::shared_ptr<const std::string> body;
  BodyReader* bodyStream = nullptr;
  std::optional<std::uint64_t> bodyLength;  // of bodyStream; unknown means chunked
};

}  // namespace waygate::client
