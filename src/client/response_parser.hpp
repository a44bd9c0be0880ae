// Reads one HTTP/1.1 answer out of a connection's buffer. The status line and the header fields go
// straight into a ResponseHead; body pieces are handed out as views of the buffer, without a copy.
// Framing follows RFC 9112: Content-Length values that disagree fail the answer; a chunked coding
// overrides a Content-Length, which is dropped (and the connection is not used again); the head is
// bounded in bytes and in fields; so are the extensions of a chunk, and what is held of a
// chunk-size line or of the last chunk with its trailer section while its end has not come
// (kChunkMetadataLimit).
#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "client/response_head.hpp"

namespace waygate::client {

class ResponseParser : private boost::beast::http::basic_parser<false> {
 public:
  struct Limits {
    std::size_t headBytes = std::size_t{256} * 1024;
    std::size_t fields = 1000;
  };

  static constexpr std::size_t kChunkMetadataLimit = 4096;

  // What advance() found.
  enum class Event {
    needMore,  // the buffer is used up: read more into it
    head,      // the head is complete (once per answer)
    body,      // piece() holds the next body bytes
    end,       // the answer is complete
  };

  // `toHead`: the answer to a HEAD request or to CONNECT, which has no body whatever it says.
  // `headerMap`: the fields go into the head's HeaderMap besides its FieldList.
  explicit ResponseParser(Limits limits, bool toHead = false, bool headerMap = true);

  // Parses what the buffer holds and consumes what was used. A body piece stays valid until the
  // buffer is next prepared for reading. The buffer is a plain one or a connection's
  // (UpstreamConnection::ReadBuffer).
  template <typename Allocator>
  Result<Event> advance(boost::beast::basic_flat_buffer<Allocator>& buffer);
  // The connection has ended: `end` for an answer delimited by the close, an error otherwise.
  Result<Event> finish();

  bool headDone() const { return is_header_done(); }
  bool done() const { return is_done(); }
  // Some byte of the answer has arrived.
  bool started() const { return started_; }
  ResponseHead& head() { return head_; }
  std::string_view piece() const { return piece_; }
  // Whether the connection may carry another request after this answer.
  bool reusable() const { return is_done() && keep_alive() && !lengthDropped_; }

 private:
  // Makes sure the whole head is buffered, and drops Content-Length when a chunked coding rules.
  template <typename Allocator>
  Result<bool> prepareHead(boost::beast::basic_flat_buffer<Allocator>& buffer);
  void noteFramingLine(std::string_view line);
  template <typename Allocator>
  void dropLengthUnderChunked(boost::beast::basic_flat_buffer<Allocator>& buffer,
                              std::size_t headSize);
  std::string failure(boost::beast::error_code ec, std::string_view input) const;

  using BeastView = boost::beast::string_view;
  void on_request_impl(boost::beast::http::verb, BeastView, BeastView, int,
                       boost::beast::error_code&) override {}
  void on_response_impl(int code, BeastView reason, int version,
                        boost::beast::error_code& ec) override;
  void on_field_impl(boost::beast::http::field field, BeastView name, BeastView value,
                     boost::beast::error_code& ec) override;
  void on_header_impl(boost::beast::error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>&,
                         boost::beast::error_code&) override {}
  std::size_t on_body_impl(BeastView body, boost::beast::error_code&) override;
  void on_chunk_header_impl(std::uint64_t, BeastView extensions,
                            boost::beast::error_code& ec) override;
  std::size_t on_chunk_body_impl(std::uint64_t, BeastView body, boost::beast::error_code&) override;
  void on_finish_impl(boost::beast::error_code&) override {}

  Limits limits_;
  ResponseHead head_;
  std::size_t fields_ = 0;
  std::size_t scanned_ = 0;   // where the next line of the head to look at starts
  bool chunkedLine_ = false;  // a Transfer-Encoding line that ends in chunked
  bool lengthLine_ = false;   // a Content-Length line
  bool headerMap_;
  bool started_ = false;
  bool lengthSeen_ = false;
  bool lengthDropped_ = false;
  bool tooManyFields_ = false;
  std::string_view piece_;
};

}  // namespace waygate::client
