// Which request follows an answer: the redirect rules of the client, free of any I/O.
//   301, 302, 303  -> GET (HEAD stays HEAD), without the body
//   307, 308       -> same method and body, unless the body can't be sent again: then the 307 or
//                     308 itself is the answer
//   other answers, and a redirect without "Location", are the answer
// Every hop carries the first request's headers, except that Authorization, Www-Authenticate,
// Cookie and Cookie2 are dropped from the first hop that leaves the first host (and its
// subdomains) onwards. A Referer naming the previous URL is added unless the first request had
// one or the hop goes from https to http. At most 10 requests are sent.
#pragma once

#include <boost/url/url.hpp>
#include <string>
#include <string_view>

#include "base/header_map.hpp"
#include "base/result.hpp"

namespace waygate::client {

enum class BodyKind {
  none,        // no body
  replayable,  // held in memory: can be sent again
  stream,      // read once from the caller: never sent twice
};

struct Hop {
  std::string method;
  boost::urls::url url;
  HeaderMap headers;
  bool withBody = false;
};

class RedirectPolicy {
 public:
  static constexpr int kMaxRequests = 10;

  enum class Outcome { follow, answer };

  RedirectPolicy(std::string method, boost::urls::url url, HeaderMap headers, BodyKind body);

  // The request to send now.
  const Hop& hop() const { return hop_; }
  // Requests sent or about to be sent, the current one included.
  int requests() const { return requests_; }

  // Decides on the current hop's answer. `follow` moves hop() to the next request; an error is
  // the finished text of the failed request.
  Result<Outcome> next(int status, std::string_view location);

  // The text of a failure of the current hop: the first request's method, this hop's URL.
  std::string failure(std::string_view cause) const;

 private:
  bool keepsSensitiveHeaders(const boost::urls::url& next) const;
  HeaderMap headersFor(const boost::urls::url& previous, const boost::urls::url& next) const;

  std::string firstMethod_;
  // Copied from the first hop at the first redirect.
  std::string firstHost_;
  HeaderMap firstHeaders_;
  BodyKind body_;
  bool stripSensitive_ = false;
  int requests_ = 1;
  Hop hop_;
};

// Whether `host` is `domain` or one of its subdomains (ASCII case-insensitive).
bool isDomainOrSubdomain(std::string_view host, std::string_view domain);

}  // namespace waygate::client
