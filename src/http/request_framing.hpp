// The framing rules of RFC 9112 that a request head must meet before it is routed. "Host" comes
// once (HTTP/1.0 and CONNECT may leave it out). "Transfer-Encoding", when present, is exactly
// "chunked": a body in any other coding has no end the server can find, and reading on would take
// the body for the next request. An HTTP/1.0 request with "Transfer-Encoding" is answered, but its
// framing is not trusted for another request on the connection.
#pragma once

#include <boost/beast/http/message.hpp>

namespace waygate::http {

using RequestHead = boost::beast::http::request_header<>;

// False when the head breaks a rule: it is answered 400 and the connection closes.
bool acceptableFraming(const RequestHead& head);

// The connection closes after the answer whatever the request asked for.
bool framingEndsConnection(const RequestHead& head);

}  // namespace waygate::http
