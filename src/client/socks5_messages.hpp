// The messages of a SOCKS5 handshake (RFC 1928, with the user-name/password method of RFC 1929),
// written and read without I/O. Errors read like Go's: "no acceptable authentication methods",
// "username/password authentication failed", "unknown error connection refused".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace waygate::client::socks5 {

inline constexpr std::uint8_t kNoAuthentication = 0x00;
inline constexpr std::uint8_t kUserPassword = 0x02;

// The methods the client offers: no authentication, and user/password when it has credentials.
std::string greeting(bool withCredentials);
// The method the proxy chose (2 bytes).
Result<std::uint8_t> chosenMethod(std::string_view reply);

Result<std::string> credentials(std::string_view user, std::string_view password);
// The proxy's verdict on the credentials (2 bytes).
Status credentialsAccepted(std::string_view reply);

// CONNECT to a host name (handed to the proxy to resolve) or an IP literal.
Result<std::string> connectRequest(std::string_view host, std::uint16_t port);
// The length of the whole CONNECT reply, known from its first 5 bytes.
Result<std::size_t> connectReplyLength(std::string_view head);
// The proxy's answer to CONNECT (the whole reply).
Status connectSucceeded(std::string_view reply);

}  // namespace waygate::client::socks5
