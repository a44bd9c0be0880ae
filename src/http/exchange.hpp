// One request and its answer on a client connection: dispatch through the router, the handler
// run under recovery (a failure becomes a 500, or cuts the answer short), the 404 and
// trailing-slash redirect answers, the access-log line, and draining what the handler left unread
// of the request body so that the connection can carry the next request.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "http/client_connection.hpp"
#include "http/request.hpp"
#include "http/request_body.hpp"
#include "http/request_parser.hpp"
#include "http/response_writer.hpp"
#include "http/router.hpp"
#include "http/server_options.hpp"

namespace waygate::http {

class Exchange {
 public:
  // `parser` has read the head of `request`, which the connection keeps past the exchange.
  Exchange(ClientConnection& connection, boost::beast::flat_buffer& buffer, RequestParser& parser,
           Request& request, const ServerOptions& options);

  // Answers the request; false when the connection cannot carry another one.
  boost::asio::awaitable<bool> serve(const Router& router);
  // The request body broke its framing: the client may still be sending it.
  bool bodyMalformed() const { return body_.malformed(); }

 private:
  void answerRedirect(const std::string& path);
  void answerNotFound();
  // An answer not yet started to a request whose body broke its framing becomes a 400.
  void refuseMalformedBody();
  void logAccess(std::chrono::steady_clock::duration latency,
                 const std::vector<std::string>& errors);
  // Reads and drops what the handler left of the request body, under the idle time: the client
  // waits for nothing while it is drained.
  boost::asio::awaitable<bool> discardBody();

  ClientConnection& connection_;
  Request& request_;
  ResponseWriter writer_;
  RequestBody body_;
  const ServerOptions& options_;
};

}  // namespace waygate::http
