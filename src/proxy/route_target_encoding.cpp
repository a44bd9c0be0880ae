/*
 * Copies a URL byte by byte into the caller's string, writing each byte that may not stand as it
 * is as "%25" and two hex digits.
 */
#include "proxy/route_target_encoding.hpp"

namespace waygate::proxy {

namespace {

bool staysAsIs(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
    return true;
  }
  constexpr std::string_view kKept = "-._~!$&'()*+,;=:@";
  return kKept.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

void appendRouteTarget(std::string_view url, std::string& out) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (const char c : url) {
    // Unsigned, because a negative char would index outside kHex after the shift.
    const auto byte = static_cast<unsigned char>(c);
    if (staysAsIs(byte)) {
      out.push_back(c);
      continue;
    }
    out.append("%25");
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0f]);
  }
}

}  // namespace waygate::proxy
