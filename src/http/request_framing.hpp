// The framing rules of RFC 9112 that a request head must meet before it is routed. "Host" comes
// once (HTTP/1.0 and CONNECT may leave it out). "Transfer-Encoding", when present, is exactly
// "chunked": a body in any other coding has no end the server can find, and reading on would take
// the body for the next request. An HTTP/1.0 request with "Transfer-Encoding" is answered, but its
// framing is not trusted for another request on the connection.
#pragma once

#include <cstddef>
#include <string_view>

namespace waygate::http {

// What a request head says about its framing, noted line by line as it is parsed.
class RequestFraming {
 public:
  void noteRequestLine(bool connect, unsigned version);
  void noteField(std::string_view name, std::string_view value);

  // False when the head breaks a rule: it is answered 400 and the connection closes.
  bool acceptable() const;
  // The connection closes after the answer whatever the request asked for.
  bool endsConnection() const;

 private:
  bool connect_ = false;
  unsigned version_ = 11;
  std::size_t hosts_ = 0;
  bool transferEncoding_ = false;
  std::size_t codings_ = 0;  // of every "Transfer-Encoding" field, empty list elements aside
  bool onlyChunked_ = true;
};

}  // namespace waygate::http
