// The body of an incoming request, read from the connection only as the handler asks for it, so
// that a slow upstream slows the client down instead of filling memory.
#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <optional>
#include <string>

#include "base/body_reader.hpp"
#include "http/client_connection.hpp"
#include "http/response_writer.hpp"

namespace waygate::http {

class RequestBody final : public BodyReader {
 public:
  using Parser = ClientConnection::RequestParser;

  // `expectContinue`: the client waits for "100 Continue" before it sends the body; it is sent
  // when the body is first read, unless `answer` has sent its head by then (then the body is
  // not asked for any more, and reading it fails).
  RequestBody(ClientConnection& connection, boost::beast::flat_buffer& buffer, Parser& parser,
              bool expectContinue, const ResponseWriter& answer);

  boost::asio::awaitable<Result<std::size_t>> read(boost::asio::mutable_buffer buffer) override;
  void cancel() override;

  // Reads and drops what the handler left unread, at most `limit` bytes. False when the
  // connection cannot carry another request.
  boost::asio::awaitable<bool> discardRest(std::size_t limit);

  // The whole body has been read (or there was none): nothing is left to discard.
  bool finished() const { return parser_.is_done(); }

 private:
  ClientConnection& connection_;
  boost::beast::flat_buffer& buffer_;
  Parser& parser_;
  bool expectContinue_;
  const ResponseWriter& answer_;
  std::optional<std::string> failure_;  // the connection failed; nothing more will be read
};

}  // namespace waygate::http
