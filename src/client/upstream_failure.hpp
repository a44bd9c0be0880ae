// Where an upstream request failed: the error category of the client's errors. A failed request's
// error carries one of these codes (Error::code), so that callers and the metrics tell failures
// apart without reading their texts.
#pragma once

#include <system_error>
#include <type_traits>

namespace waygate::client {

enum class UpstreamFailure : int {
  dns = 1,  // the name lookup of the target
  connect,  // the TCP connect to the target
  tls,      // the TLS handshake with the target
  timeout,  // the request's deadline struck, whatever it was waiting on
  proxy,    // reaching the upstream proxy, its TLS, or its CONNECT or SOCKS5 handshake
  other,    // the request itself, the answer (malformed, cut short, reset), too many redirects
  refused,  // the egress policy refused the target's address: nothing was sent
};

const std::error_category& upstreamFailureCategory();

inline std::error_code make_error_code(UpstreamFailure failure) {  // NOLINT: found by ADL
  return {static_cast<int>(failure), upstreamFailureCategory()};
}

}  // namespace waygate::client

template <>
struct std::is_error_code_enum<waygate::client::UpstreamFailure> : std::true_type {};
