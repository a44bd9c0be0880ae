#include "client/upstream_failure.hpp"

#include <string>

namespace waygate::client {

namespace {

class UpstreamFailureCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "upstream"; }

  std::string message(int value) const override {
    switch (static_cast<UpstreamFailure>(value)) {
      case UpstreamFailure::dns:
        return "name lookup failed";
      case UpstreamFailure::connect:
        return "connect failed";
      case UpstreamFailure::tls:
        return "TLS handshake failed";
      case UpstreamFailure::timeout:
        return "deadline exceeded";
      case UpstreamFailure::proxy:
        return "upstream proxy failed";
      case UpstreamFailure::other:
        return "request failed";
      case UpstreamFailure::refused:
        return "target address refused";
    }
    return "unknown upstream failure";
  }
};

}  // namespace

const std::error_category& upstreamFailureCategory() {
  static const UpstreamFailureCategory category;
  return category;
}

}  // namespace waygate::client
