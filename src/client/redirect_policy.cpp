/*
 * Turns each answer into the next hop or a final verdict. next() works out method and body from
 * the status, resolves Location, then replaces the hop with one whose headers are rebuilt from the
 * first request's. Call it once per answer, as each followed redirect counts towards the limit.
 */
#include "client/redirect_policy.hpp"

#include <array>

#include "client/error_text.hpp"
#include "client/request_url.hpp"

namespace waygate::client {
namespace {

constexpr std::array<std::string_view, 4> kSensitiveHeaders = {"Authorization", "Www-Authenticate",
                                                               "Cookie", "Cookie2"};

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// For domain example.com, api.example.com matches because a dot stands just before the suffix;
// notexample.com has a t there and fails. A host with a colon or percent sign, such as an IPv6
// literal, must match whole.
bool isDomainOrSubdomain(std::string_view host, std::string_view domain) {
  if (equalsIgnoreCase(host, domain)) {
    return true;
  }
  if (host.find_first_of(":%") != std::string_view::npos || host.size() <= domain.size()) {
    return false;
  }
  return host[host.size() - domain.size() - 1] == '.' &&
         equalsIgnoreCase(host.substr(host.size() - domain.size()), domain);
}

RedirectPolicy::RedirectPolicy(std::string method, boost::urls::url url, HeaderMap headers,
                               BodyKind body)
    : firstMethod_(method),
      body_(body),
      hop_{std::move(method), std::move(url), std::move(headers), body != BodyKind::none} {}

Result<RedirectPolicy::Outcome> RedirectPolicy::next(int status, std::string_view location) {
  if (!isRedirect(status)) {
    return Outcome::answer;
  }
  std::string method = hop_.method;
  bool withBody = hop_.withBody;
  if (status == 307 || status == 308) {
    // A stream already dropped by an earlier 301, 302 or 303 no longer matters, so such a hop can
    // still be followed.
    if (withBody && body_ == BodyKind::stream) {
      return Outcome::answer;
    }
  } else {
    withBody = false;
    if (method != "HEAD") {
      method = "GET";
    }
  }
  if (location.empty()) {
    return Outcome::answer;
  }
  auto next = resolveLocation(hop_.url, location);
  if (!next) {
    return Error{failure(next.error())};
  }
  // The count starts at 1, so nine redirects are followed and a tenth is an error.
  if (requests_ >= kMaxRequests) {
    return Error{requestError(firstMethod_, location, kTooManyRedirects)};
  }
  if (requests_ == 1) {  // kept only once there is a redirect to follow
    firstHeaders_ = hop_.headers;
    firstHost_ = hostOf(hop_.url);
  }
  // Once set, this stays set: a chain that leaves the first host and comes back doesn't regain the
  // credentials.
  stripSensitive_ = stripSensitive_ || !keepsSensitiveHeaders(*next);
  // Needs the old hop's URL for the Referer, so it runs before the hop is replaced.
  HeaderMap headers = headersFor(hop_.url, *next);
  hop_ = Hop{std::move(method), std::move(*next), std::move(headers), withBody};
  ++requests_;
  return Outcome::follow;
}

std::string RedirectPolicy::failure(std::string_view cause) const {
  return requestError(firstMethod_, redactedUrl(hop_.url), cause);
}

bool RedirectPolicy::keepsSensitiveHeaders(const boost::urls::url& next) const {
  return isDomainOrSubdomain(hostOf(next), firstHost_);
}

HeaderMap RedirectPolicy::headersFor(const boost::urls::url& previous,
                                     const boost::urls::url& next) const {
  // Starting from the first headers keeps a Referer added for an earlier hop from being carried
  // along.
  HeaderMap headers = firstHeaders_;
  if (stripSensitive_) {
    for (std::string_view name : kSensitiveHeaders) {
      headers.remove(name);
    }
  }
  const bool downgrade = previous.scheme() == "https" && next.scheme() == "http";
  if (!downgrade && firstHeaders_.get("Referer").empty()) {
    headers.set("Referer", refererUrl(previous));
  }
  return headers;
}

}  // namespace waygate::client
