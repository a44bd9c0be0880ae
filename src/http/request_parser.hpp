// Reads one request out of a client connection's buffer. The request line and the header fields
// go straight into the Request given to it (which the connection keeps, empty) ("Host" apart, the
// others into its header map) and into the framing facts; body bytes are copied into the buffer the
// reader supplies, as they are parsed. The head is bounded in bytes and in fields (a head past
// either fails with header_limit); so are the extensions of a chunk (kChunkMetadataLimit). Trailer
// fields are parsed and dropped.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <cstddef>
#include <cstdint>

#include "http/request.hpp"
#include "http/request_framing.hpp"

namespace waygate::http {

class RequestParser : private boost::beast::http::basic_parser<true> {
 public:
  static constexpr std::size_t kChunkMetadataLimit = 4096;

  // Fills `request`, which must be empty and outlive the parser.
  RequestParser(Request& request, std::size_t headBytes, std::size_t fieldLimit);

  // Parses what `buffer` holds of the head and consumes it: need_more while the head goes on,
  // another error when it is malformed or past its bounds.
  boost::beast::error_code parseHead(boost::beast::flat_buffer& buffer);
  // The client closed its side before the head was whole: end_of_stream when it sent nothing,
  // partial_message otherwise.
  boost::beast::error_code endOfInput();

  // The request as its head was parsed.
  Request& request() { return request_; }
  const RequestFraming& framing() const { return framing_; }

  // Parses body bytes of `input` into the buffer set by receiveInto; what basic_parser::put does.
  std::size_t put(boost::asio::const_buffer input, boost::beast::error_code& ec) {
    return basic_parser::put(input, ec);
  }
  // Where the next body bytes go; received() counts those written there since.
  void receiveInto(boost::asio::mutable_buffer out);
  std::size_t received() const { return received_; }

  bool done() const { return is_done(); }
  // The request allows the connection to carry another one (version and "Connection").
  bool keepAlive() const { return keep_alive(); }

 private:
  using BeastView = boost::beast::string_view;
  std::size_t take(BeastView body, boost::beast::error_code& ec);

  void on_request_impl(boost::beast::http::verb method, BeastView methodText, BeastView target,
                       int version, boost::beast::error_code& ec) override;
  void on_response_impl(int, BeastView, int, boost::beast::error_code&) override {}
  void on_field_impl(boost::beast::http::field field, BeastView name, BeastView value,
                     boost::beast::error_code& ec) override;
  void on_header_impl(boost::beast::error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>&,
                         boost::beast::error_code&) override {}
  std::size_t on_body_impl(BeastView body, boost::beast::error_code& ec) override;
  void on_chunk_header_impl(std::uint64_t, BeastView extensions,
                            boost::beast::error_code& ec) override;
  std::size_t on_chunk_body_impl(std::uint64_t, BeastView body,
                                 boost::beast::error_code& ec) override;
  void on_finish_impl(boost::beast::error_code&) override {}

  std::size_t fieldLimit_;
  std::size_t fields_ = 0;
  Request& request_;
  RequestFraming framing_;
  boost::asio::mutable_buffer out_;
  std::size_t received_ = 0;
};

}  // namespace waygate::http
