// The error text of a failed TLS handshake, in the words the service has always used:
//   tls: failed to verify certificate: x509: certificate signed by unknown authority
//   tls: failed to verify certificate: x509: certificate is not valid for <host>
//   tls: handshake failed: <reason>
#pragma once

#include <openssl/ssl.h>

#include <boost/system/error_code.hpp>
#include <string>
#include <string_view>

namespace waygate::client {

std::string tlsFailure(SSL* ssl, const boost::system::error_code& ec, std::string_view host);

inline constexpr std::string_view kTlsHandshakeTimeout = "net/http: TLS handshake timeout";

}  // namespace waygate::client
