/*
 * Encodes and checks the byte strings of the handshake; the caller does the sending and receiving.
 * The order is greeting() and chosenMethod(), then credentials() and credentialsAccepted() if
 * user/password was chosen, then connectRequest(). The reply to that is read in two parts:
 * connectReplyLength() takes its first five bytes and gives the full size, and connectSucceeded()
 * judges the whole. No state is kept between calls.
 */
#include "client/socks5_messages.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <array>

namespace waygate::client::socks5 {
namespace {

constexpr std::uint8_t kVersion = 0x05;
constexpr std::uint8_t kConnect = 0x01;
constexpr std::uint8_t kIpv4 = 0x01;
constexpr std::uint8_t kDomain = 0x03;
constexpr std::uint8_t kIpv6 = 0x04;
constexpr std::uint8_t kNoAcceptableMethod = 0xFF;

// Does no bounds check, so callers test the size first. The cast matters where char is signed:
// 0xFF would otherwise read as -1 and never equal kNoAcceptableMethod.
std::uint8_t byteAt(std::string_view bytes, std::size_t index) {
  return static_cast<std::uint8_t>(bytes[index]);
}

void appendByte(std::string& out, std::uint8_t byte) {
  out.push_back(static_cast<char>(byte));
}

Status checkVersion(std::uint8_t version) {
  if (version != kVersion) {
    return Error{fmt::format("unexpected protocol version {}", version)};
  }
  return success();
}

// The index is the reply code, so the order of the texts matters. Codes from 9 up give an empty
// view, which connectSucceeded() reports by number.
std::string_view replyText(std::uint8_t code) {
  constexpr std::array<std::string_view, 9> kTexts = {"succeeded",
                                                      "general SOCKS server failure",
                                                      "connection not allowed by ruleset",
                                                      "network unreachable",
                                                      "host unreachable",
                                                      "connection refused",
                                                      "TTL expired",
                                                      "command not supported",
                                                      "address type not supported"};
  return code < kTexts.size() ? kTexts[code] : std::string_view();
}

}  // namespace

// The second byte counts the methods after it and must match them: 05 01 00 without credentials,
// 05 02 00 02 with them.
std::string greeting(bool withCredentials) {
  std::string out;
  appendByte(out, kVersion);
  appendByte(out, withCredentials ? 2 : 1);
  appendByte(out, kNoAuthentication);
  if (withCredentials) {
    appendByte(out, kUserPassword);
  }
  return out;
}

Result<std::uint8_t> chosenMethod(std::string_view reply) {
  if (reply.size() < 2) {
    return Error{"short reply"};
  }
  if (auto ok = checkVersion(byteAt(reply, 0)); !ok) {
    return Error{ok.error()};
  }
  const std::uint8_t method = byteAt(reply, 1);
  if (method == kNoAcceptableMethod) {
    return Error{"no acceptable authentication methods"};
  }
  if (method != kNoAuthentication && method != kUserPassword) {
    return Error{fmt::format("unsupported authentication method {}", method)};
  }
  return method;
}

Result<std::string> credentials(std::string_view user, std::string_view password) {
  // Each length travels in one byte, hence the limit of 255. An empty password is allowed and is
  // sent as length 0.
  if (user.empty() || user.size() > 255 || password.size() > 255) {
    return Error{"invalid username/password"};
  }
  std::string out;
  // This is the version of the user/password exchange, which differs from kVersion.
  appendByte(out, 0x01);
  appendByte(out, static_cast<std::uint8_t>(user.size()));
  out.append(user);
  appendByte(out, static_cast<std::uint8_t>(password.size()));
  out.append(password);
  return out;
}

Status credentialsAccepted(std::string_view reply) {
  if (reply.size() < 2 || byteAt(reply, 0) != 0x01 || byteAt(reply, 1) != 0x00) {
    return Error{"username/password authentication failed"};
  }
  return success();
}

Result<std::string> connectRequest(std::string_view host, std::uint16_t port) {
  std::string out;
  appendByte(out, kVersion);
  appendByte(out, kConnect);
  appendByte(out, 0x00);
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string text(host);
  std::array<unsigned char, 16> address{};
  if (inet_pton(AF_INET, text.c_str(), address.data()) == 1) {
    appendByte(out, kIpv4);
    out.append(reinterpret_cast<const char*>(address.data()), 4);  // NOLINT: bytes of the address
  } else if (inet_pton(AF_INET6, text.c_str(), address.data()) == 1) {
    appendByte(out, kIpv6);
    out.append(reinterpret_cast<const char*>(address.data()), 16);  // NOLINT: bytes of the address
  } else {
    // Only a name is sent with a length byte, so the size check belongs to this branch alone.
    if (host.empty() || host.size() > 255) {
      return Error{fmt::format("host name too long: {}", host.size())};
    }
    appendByte(out, kDomain);
    appendByte(out, static_cast<std::uint8_t>(host.size()));
    out.append(host);
  }
  // The port goes high byte first: 443 is sent as 01 BB.
  appendByte(out, static_cast<std::uint8_t>(port >> 8));
  appendByte(out, static_cast<std::uint8_t>(port & 0xFF));
  return out;
}

// The fifth byte is needed because a domain reply keeps its name's length there. A name of 11
// bytes gives 5 + 11 + 2 = 18; an IPv4 reply is 10 bytes and an IPv6 one 22.
Result<std::size_t> connectReplyLength(std::string_view head) {
  if (head.size() < 5) {
    return Error{"short reply"};
  }
  if (auto ok = checkVersion(byteAt(head, 0)); !ok) {
    return Error{ok.error()};
  }
  switch (byteAt(head, 3)) {
    case kIpv4:
      return std::size_t{4 + 4 + 2};
    case kIpv6:
      return std::size_t{4 + 16 + 2};
    case kDomain:
      return std::size_t{4 + 1} + byteAt(head, 4) + 2;
    default:
      return Error{fmt::format("unknown address type {}", byteAt(head, 3))};
  }
}

Status connectSucceeded(std::string_view reply) {
  auto length = connectReplyLength(reply);
  if (!length) {
    return Error{length.error()};
  }
  // Completeness is checked before the reply code, so a truncated refusal reads as "short reply",
  // not as its own reason.
  if (reply.size() < *length) {
    return Error{"short reply"};
  }
  const std::uint8_t code = byteAt(reply, 1);
  if (code == 0x00) {
    return success();
  }
  const std::string_view text = replyText(code);
  // Code 9, for example, gives "unknown code: 9".
  return Error{text.empty() ? fmt::format("unknown code: {}", code)
                            : "unknown error " + std::string(text)};
}

}  // namespace waygate::client::socks5
