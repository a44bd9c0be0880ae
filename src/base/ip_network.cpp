/*
 * Parses and matches address prefixes by bringing both families to one 16-byte form. parse()
 * accepts a network only if masking its address to the prefix length changes nothing. contains()
 * can therefore mask the candidate the same way and compare it with the stored bytes directly.
 */
#include "base/ip_network.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <string>

namespace waygate {

namespace {

namespace ip = boost::asio::ip;

// An IPv4 address fills the first 4 bytes and leaves the other 12 zero, so prefixOf() serves both
// families.
std::array<unsigned char, 16> bytesOf(const ip::address& address) {
  std::array<unsigned char, 16> bytes{};
  if (address.is_v4()) {
    const auto v4 = address.to_v4().to_bytes();
    std::copy(v4.begin(), v4.end(), bytes.begin());
  } else {
    bytes = address.to_v6().to_bytes();
  }
  return bytes;
}

// The first `length` bits of `bytes`, the others cleared.
std::array<unsigned char, 16> prefixOf(const std::array<unsigned char, 16>& bytes,
                                       unsigned length) {
  std::array<unsigned char, 16> prefix{};
  for (unsigned i = 0; i < bytes.size() && 8 * i < length; ++i) {
    // For length 20, bytes 0 and 1 are kept whole, byte 2 keeps its top 4 bits, and the loop ends
    // before byte 3.
    const unsigned kept = std::min(8U, length - 8 * i);
    prefix[i] = static_cast<unsigned char>(bytes[i] & (0xff << (8 - kept)));
  }
  return prefix;
}

Result<unsigned> prefixLength(std::string_view text, unsigned most) {
  unsigned length = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
  // The `end` check refuses trailing text such as "24x", which from_chars would read as 24.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || length > most) {
    return Error{fmt::format("the prefix length must be a number from 0 to {}", most)};
  }
  return length;
}

}  // namespace

bool isIpLiteral(std::string_view host) {
  const std::string text(host);
  // Large enough for either family; only the result of the parse is used.
  std::array<unsigned char, 16> address{};
  return inet_pton(AF_INET, text.c_str(), address.data()) == 1 ||
         inet_pton(AF_INET6, text.c_str(), address.data()) == 1;
}

Result<IpNetwork> IpNetwork::parse(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) {
    return Error{"no prefix length (address/length)"};
  }
  boost::system::error_code invalid;
  const ip::address address = ip::make_address(std::string(text.substr(0, slash)), invalid);
  // A zone would be lost in the stored bytes, which hold the address alone.
  if (invalid || (address.is_v6() && address.to_v6().scope_id() != 0)) {
    return Error{"not an IP address"};
  }
  auto length = prefixLength(text.substr(slash + 1), address.is_v4() ? 32 : 128);
  if (!length) {
    return Error{length.error()};
  }
  const auto bytes = bytesOf(address);
  if (prefixOf(bytes, *length) != bytes) {
    return Error{"address bits are set past the prefix length"};
  }
  return IpNetwork(address.is_v4(), bytes, *length);
}

bool IpNetwork::contains(const ip::address& address) const {
  return address.is_v4() == v4_ && prefixOf(bytesOf(address), length_) == bytes_;
}

}  // namespace waygate
