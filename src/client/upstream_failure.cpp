/*
 * Gives the upstream failure codes a standard error category, so that an error code made from one
 * carries a fixed text.
 */
#include "client/upstream_failure.hpp"

#include "base/enum_error_category.hpp"

namespace waygate::client {

namespace {

const char* describe(UpstreamFailure failure) {
  switch (failure) {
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
  // Reached only by a number that is no enumerator, which an error_code can still hold.
  return "unknown upstream failure";
}

}  // namespace

const std::error_category& upstreamFailureCategory() {
  // Error codes compare their category by address, so all must share this one instance.
  static const EnumErrorCategory<UpstreamFailure> category("upstream", describe);
  return category;
}

}  // namespace waygate::client
