// The body of an incoming request, read from the connection only as the handler asks for it, so
// that a slow upstream slows the client down instead of filling memory. What a chunked body sends
// besides its data is bounded by kChunkMetadataLimit: the extensions of a chunk, and what is held
// of a chunk-size line or of the last chunk with its trailer section while its end has not come;
// past that the body is malformed.
#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "base/body_reader.hpp"
#include "http/client_connection.hpp"
#include "http/request_parser.hpp"
#include "http/response_writer.hpp"

namespace waygate::http {

class RequestBody final : public BodyReader {
 public:
  static constexpr std::size_t kChunkMetadataLimit = RequestParser::kChunkMetadataLimit;

  // `expectContinue`: the client waits for "100 Continue" before it sends the body; it is sent
  // when the body is first read, unless `answer` has sent its head by then (then the body is
  // not asked for any more, and reading it fails).
  RequestBody(ClientConnection& connection, boost::beast::flat_buffer& buffer,
              RequestParser& parser, bool expectContinue, const ResponseWriter& answer);

  boost::asio::awaitable<Result<std::size_t>> read(boost::asio::mutable_buffer buffer) override;
  void cancel() override;

  // Reads and drops what the handler left unread, at most `limit` bytes. False when the
  // connection cannot carry another request.
  boost::asio::awaitable<bool> discardRest(std::size_t limit);

  // The whole body has been read (or there was none): nothing is left to discard.
  bool finished() const { return parser_.done(); }
  // The body broke its framing (a bad or oversized chunk line or trailer): the connection cannot
  // carry another request, and an answer not yet started is a 400.
  bool malformed() const { return malformed_; }

 private:
  // Parses what the buffer holds into `out`, reading more from the connection until some body
  // bytes came or the body ended.
  boost::asio::awaitable<Result<std::size_t>> parseInto(boost::asio::mutable_buffer out);
  Error fail(std::string text, bool malformed);

  ClientConnection& connection_;
  boost::beast::flat_buffer& buffer_;
  RequestParser& parser_;
  bool expectContinue_;
  const ResponseWriter& answer_;
  std::optional<std::string> failure_;  // the connection failed; nothing more will be read
  bool malformed_ = false;
};

}  // namespace waygate::http
