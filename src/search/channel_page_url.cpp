/*
 * Builds the address of a channel's search page. Channel and keyword are escaped by different
 * rules because one is a path segment and the other a query value.
 */
#include "search/channel_page_url.hpp"

#include <boost/url/encode.hpp>
#include <boost/url/rfc/pchars.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

namespace waygate::search {
namespace {

std::string encodePathSegment(std::string_view segment) {
  // "." and ".." would be removed or climb a level when the URL is normalised.
  if (segment == ".") {
    // A dot is itself a legal path character, so the general encoding below would leave it
    // unescaped.
    return "%2E";
  }
  if (segment == "..") {
    return "%2E%2E";
  }
  // Slash is not in pchars: "a/b" becomes "a%2Fb".
  return boost::urls::encode(segment, boost::urls::pchars);
}

std::string encodeQueryComponent(std::string_view component) {
  boost::urls::encoding_opts options;
  // "a b+c" becomes "a+b%2Bc", so a real plus stays distinct from a blank.
  options.space_as_plus = true;
  return boost::urls::encode(component, boost::urls::unreserved_chars, options);
}

}  // namespace

std::string channelPageUrl(std::string_view previewBaseUrl, std::string_view channel,
                           std::string_view keyword) {
  std::string url(previewBaseUrl);
  url += "/s/";
  url += encodePathSegment(channel);
  url += "?q=";
  url += encodeQueryComponent(keyword);
  return url;
}

}  // namespace waygate::search
