/*
 * Drives Beast's parser and takes its callbacks: those for the request line and fields fill the
 * Request and the framing facts, those for the body copy into the reader's buffer. The head comes
 * first, through parseHead; for the body, receiveInto must name a destination before put is
 * called. Parsing state stays in the base class between calls, so input may arrive in pieces of
 * any size.
 */
#include "http/request_parser.hpp"

#include <boost/beast/http/error.hpp>
#include <cstring>

namespace waygate::http {
namespace beast = boost::beast;

namespace {

// The result points at the same bytes, so it is good only as long as they are.
std::string_view textOf(boost::beast::string_view view) {
  return {view.data(), view.size()};
}

}  // namespace

RequestParser::RequestParser(Request& request, std::size_t headBytes, std::size_t fieldLimit)
    : fieldLimit_(fieldLimit), request_(request) {
  header_limit(static_cast<std::uint32_t>(headBytes));
  // Lifts Beast's default body limit for requests, which would otherwise fail a large body here.
  body_limit(boost::none);
}

beast::error_code RequestParser::parseHead(beast::flat_buffer& buffer) {
  beast::error_code ec;
  // What was parsed is consumed even when the head goes on, so the next call continues behind it.
  // Beast stops at the end of the head unless told to be eager, which leaves the body in `buffer`.
  buffer.consume(basic_parser::put(buffer.data(), ec));
  return ec;
}

beast::error_code RequestParser::endOfInput() {
  if (!got_some()) {
    return beast::http::error::end_of_stream;
  }
  beast::error_code ec;
  put_eof(ec);
  return ec;
}

void RequestParser::receiveInto(boost::asio::mutable_buffer out) {
  out_ = out;
  received_ = 0;
}

void RequestParser::on_request_impl(beast::http::verb method, BeastView methodText,
                                    BeastView target, int version, beast::error_code& /*ec*/) {
  request_.method = textOf(methodText);
  request_.target = textOf(target);
  request_.version = static_cast<unsigned>(version);
  framing_.noteRequestLine(method == beast::http::verb::connect, request_.version);
}

void RequestParser::on_field_impl(beast::http::field field, BeastView name, BeastView value,
                                  beast::error_code& ec) {
  if (is_header_done()) {
    return;  // a trailer field: the head was handed out already
  }
  // With a limit of 100 the 100th field passes and the 101st fails. "Host" counts as well.
  if (++fields_ > fieldLimit_) {
    ec = beast::http::error::header_limit;
    return;
  }
  // Noted ahead of the branch, so that a repeated "Host" is counted although request_.host keeps
  // just the last one.
  framing_.noteField(textOf(name), textOf(value));
  if (field == beast::http::field::host) {  // Beast has matched the name already
    request_.host = textOf(value);
  } else {
    request_.headers.add(textOf(name), textOf(value));
  }
}

// Copies what fits of `body` into the reader's buffer; need_buffer when some is left over.
std::size_t RequestParser::take(BeastView body, beast::error_code& ec) {
  // With 10 bytes offered and room for 4, 4 are copied and returned, so the parser moves on by 4
  // and offers the rest again later.
  const std::size_t taken = std::min(body.size(), out_.size());
  if (taken > 0) {
    std::memcpy(out_.data(), body.data(), taken);
    // The window moves along, so that the next chunk parsed in the same put lands behind this one.
    out_ += taken;
    received_ += taken;
  }
  if (taken < body.size()) {
    ec = beast::http::error::need_buffer;
  }
  return taken;
}

std::size_t RequestParser::on_body_impl(BeastView body, beast::error_code& ec) {
  return take(body, ec);
}

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t /*remain*/, BeastView body,
                                              beast::error_code& ec) {
  return take(body, ec);
}

void RequestParser::on_chunk_header_impl(std::uint64_t /*size*/, BeastView extensions,
                                         beast::error_code& ec) {
  // Measured per chunk, not over the whole body; exactly 4096 bytes still pass.
  if (extensions.size() > kChunkMetadataLimit) {
    ec = beast::http::error::bad_chunk_extension;
  }
}

}  // namespace waygate::http
