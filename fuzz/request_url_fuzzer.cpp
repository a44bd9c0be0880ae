// The outbound client's URL reading: the first line of the input is a URL to fetch, the rest a
// "Location" value resolved against it.
#include <algorithm>
#include <boost/url/parse.hpp>

#include "base/ip_network.hpp"
#include "client/request_url.hpp"
#include "fuzz_input.hpp"

namespace {

namespace client = waygate::client;
namespace urls = boost::urls;
using waygate::fuzz::require;

// A parsed URL is in the form the parser gives, so reading its text again gives it back.
void checkReparse(const urls::url& url) {
  auto again = client::parseUrl(url.buffer());
  require(again && again->buffer() == url.buffer(), "a parsed URL reads back as itself");
}

void checkDerivedUrls(const urls::url& url) {
  if (!client::checkFetchable(url)) {
    return;
  }
  const std::string host = client::hostOf(url);
  require(!host.empty(), "a fetchable URL has a host");
  require(std::none_of(host.begin(), host.end(),
                       [](unsigned char c) { return c < 0x20 || c == 0x7f || c == '%'; }),
          "a host dialled, verified and written carries no control byte and no escape");
  (void)waygate::isIpLiteral(host);
  (void)client::portOf(url);
  const std::string wire = client::wireUrl(url);
  require(urls::parse_absolute_uri(wire).has_value(), "the wire URL is an absolute URI");
  const std::string refererText = client::refererUrl(url);
  auto referer = urls::parse_uri(refererText);
  require(referer && !referer->has_userinfo(), "a Referer carries no user information");
  const std::string redactedText = client::redactedUrl(url);
  auto redacted = urls::parse_uri(redactedText);
  require(redacted && (!url.has_password() || redacted->encoded_password() == "***"),
          "a password shows as ***");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view location = waygate::fuzz::asText(data, size);
  const std::string_view first = waygate::fuzz::takeLine(location);

  auto base = client::parseUrl(first);
  if (!base) {
    return 0;
  }
  checkReparse(*base);
  checkDerivedUrls(*base);
  auto resolved = client::resolveLocation(*base, location);
  if (!resolved) {
    return 0;
  }
  require(resolved->has_scheme() && !resolved->has_fragment(), "absolute, without fragment");
  // Redirects are followed only to fetchable URLs. (Others may not read back: Boost.URL 1.81
  // resolves "x:.///a" to a path "//a" without an authority, whose text reads as one.)
  if (client::checkFetchable(*resolved)) {
    checkReparse(*resolved);
    checkDerivedUrls(*resolved);
  }
  return 0;
}
