#include "client/response_parser.hpp"

#include <fmt/format.h>

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/buffer_shelf.hpp"
#include "base/header_map.hpp"
#include "base/http_token.hpp"
#include "base/quoted_string.hpp"

namespace waygate::client {
namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;

constexpr std::string_view kTransferEncoding = "Transfer-Encoding";
constexpr std::string_view kContentLength = "Content-Length";

std::string_view textOf(const boost::asio::mutable_buffer& buffer) {
  return {static_cast<const char*>(buffer.data()), buffer.size()};
}

// "name: value" split at the colon, or nothing for a line that is no field.
bool splitField(std::string_view line, std::string_view& name, std::string_view& value) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) {
    return false;
  }
  name = line.substr(0, colon);
  value = trimOptionalWhitespace(line.substr(colon + 1));
  return true;
}

// The canonical form of every name Beast knows (HeaderMap's, which is not always Beast's own:
// "Etag", not "ETag"), made once: most fields of an answer are of these.
std::string_view canonicalNameOf(http::field field) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (auto f = static_cast<unsigned>(http::field::unknown);
         f <= static_cast<unsigned>(http::field::xref); ++f) {
      all.push_back(HeaderMap::canonicalName(http::to_string(static_cast<http::field>(f))));
    }
    return all;
  }();
  const auto at = static_cast<std::size_t>(field);
  return at < names.size() ? std::string_view(names[at]) : std::string_view();
}

// Only the last non-empty coding counts: "gzip, chunked," qualifies, "chunked, gzip" does not.
bool endsInChunked(std::string_view codings) {
  std::string_view last;
  everyListElement(codings, [&](std::string_view coding) {
    if (!coding.empty()) {
      last = coding;
    }
    return true;
  });
  return equalsIgnoreCase(last, "chunked");
}

}  // namespace

ResponseParser::ResponseParser(Limits limits, bool toHead, bool headerMap)
    : limits_(limits), headerMap_(headerMap) {
  header_limit(static_cast<std::uint32_t>(limits.headBytes));
  body_limit(boost::none);
  skip(toHead);
}

template <typename Allocator>
Result<ResponseParser::Event> ResponseParser::advance(beast::basic_flat_buffer<Allocator>& buffer) {
  piece_ = {};
  while (!is_done()) {
    if (buffer.size() == 0) {
      return Event::needMore;
    }
    started_ = true;
    const bool headBefore = is_header_done();
    if (!headBefore) {
      auto complete = prepareHead(buffer);
      if (!complete) {
        return Error{complete.error()};
      }
      if (!*complete) {
        return Event::needMore;
      }
    }
    beast::error_code ec;
    const std::size_t used = put(buffer.data(), ec);
    if (!headBefore && ec == http::error::need_more) {
      ec = http::error::bad_version;  // the whole head is there: what it lacks is no HTTP
    }
    if (ec && ec != http::error::need_more) {
      return Error{failure(ec, textOf(buffer.data()))};
    }
    buffer.consume(used);
    if (!headBefore && is_header_done()) {
      return Event::head;
    }
    if (!piece_.empty()) {
      return Event::body;
    }
    if (ec == http::error::need_more || used == 0) {
      if (is_done()) {
        return Event::end;
      }
      // What is left is one unfinished chunk-size line, or the last chunk and its trailer.
      if (buffer.size() > kChunkMetadataLimit) {
        return Error{"malformed chunked encoding"};
      }
      return Event::needMore;
    }
  }
  return Event::end;
}

Result<ResponseParser::Event> ResponseParser::finish() {
  if (is_done()) {
    return Event::end;
  }
  if (!started_) {
    return Error{"EOF"};
  }
  if (!is_header_done()) {
    return Error{"unexpected EOF"};
  }
  beast::error_code ec;
  // The close of the connection is a valid end only for a body with neither a length nor chunked
  // framing; for others put_eof() reports an error.
  put_eof(ec);
  if (ec) {
    return Error{"unexpected EOF"};
  }
  return Event::end;
}

// The head is looked at a line at a time, each line once also over several reads (scanned_ is
// where the next one starts): it ends with the first empty line after a CRLF, and on the way the
// lines that can frame the body are noted.
template <typename Allocator>
Result<bool> ResponseParser::prepareHead(beast::basic_flat_buffer<Allocator>& buffer) {
  const std::string_view text = textOf(buffer.data());
  while (true) {
    const std::size_t eol = text.find('\n', scanned_);
    if (eol == std::string_view::npos) {
      if (text.size() > limits_.headBytes) {
        return Error{fmt::format("net/http: server response headers exceeded {} bytes; aborted",
                                 limits_.headBytes)};
      }
      return false;
    }
    const std::size_t start = std::exchange(scanned_, eol + 1);
    const std::string_view line = text.substr(start, eol - start);
    if (line == "\r" && start >= 2 && text.substr(start - 2, 2) == "\r\n") {
      break;  // "\r\n\r\n"
    }
    if (start > 0 && line.ends_with('\r')) {
      noteFramingLine(line.substr(0, line.size() - 1));
    }
  }
  if (scanned_ > limits_.headBytes) {
    return Error{fmt::format("net/http: server response headers exceeded {} bytes; aborted",
                             limits_.headBytes)};
  }
  if (chunkedLine_ && lengthLine_) {
    dropLengthUnderChunked(buffer, scanned_);
  }
  return true;
}

// Only names of the two lengths can matter: the others are passed over unsplit.
void ResponseParser::noteFramingLine(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon != kTransferEncoding.size() && colon != kContentLength.size()) {
    return;
  }
  std::string_view name;
  std::string_view value;
  splitField(line, name, value);
  chunkedLine_ =
      chunkedLine_ || (equalsIgnoreCase(name, kTransferEncoding) && endsInChunked(value));
  lengthLine_ = lengthLine_ || equalsIgnoreCase(name, kContentLength);
}

// RFC 9112 section 6.3: Transfer-Encoding overrides Content-Length. The length lines are cut out
// of the buffered head, which then reads as a plain chunked answer.
template <typename Allocator>
void ResponseParser::dropLengthUnderChunked(beast::basic_flat_buffer<Allocator>& buffer,
                                            std::size_t headSize) {
  std::string_view head = textOf(buffer.data()).substr(0, headSize);
  lengthDropped_ = true;
  // Walk back to front, moving what precedes each length line over it.
  char* base = static_cast<char*>(buffer.data().data());
  std::size_t removed = 0;
  std::size_t at = head.find("\r\n") + 2;
  while (at < headSize - 2) {
    const std::size_t eol = head.find("\r\n", at);
    std::string_view name;
    std::string_view value;
    const std::size_t lineSize = eol + 2 - at;
    if (splitField(head.substr(at, eol - at), name, value) &&
        equalsIgnoreCase(name, kContentLength)) {
      std::memmove(base + removed + lineSize, base + removed, at - removed);
      removed += lineSize;
      head = textOf(buffer.data()).substr(0, headSize);
    }
    at = eol + 2;
  }
  buffer.consume(removed);
  scanned_ = 0;  // the lines moved: a head looked at again starts at its front
}

std::string ResponseParser::failure(beast::error_code ec, std::string_view input) const {
  if (ec == http::error::header_limit) {
    // The size limit and the field count share one error code; this flag tells them apart.
    if (tooManyFields_) {
      return fmt::format("net/http: server response headers exceeded {} fields; aborted",
                         limits_.fields);
    }
    return fmt::format("net/http: server response headers exceeded {} bytes; aborted",
                       limits_.headBytes);
  }
  if (ec == http::error::multiple_content_length) {
    return "http: message cannot contain multiple Content-Length headers";
  }
  if (is_header_done()) {
    return "malformed chunked encoding";  // only a chunked body can be malformed
  }
  if (ec == http::error::bad_content_length || ec == http::error::bad_transfer_encoding) {
    return fmt::format("malformed HTTP response: {}", ec.message());
  }
  const std::string_view line = input.substr(0, std::min(input.find("\r\n"), std::size_t{200}));
  return fmt::format("malformed HTTP response {}", quoteString(line));
}

void ResponseParser::on_response_impl(int code, BeastView reason, int /*version*/,
                                      beast::error_code& /*ec*/) {
  head_.status = code;
  head_.statusText = std::to_string(code);
  head_.statusText.push_back(' ');
  head_.statusText.append(reason.data(), reason.size());
}

void ResponseParser::on_field_impl(http::field field, BeastView name, BeastView value,
                                   beast::error_code& ec) {
  if (++fields_ > limits_.fields) {
    tooManyFields_ = true;
    ec = http::error::header_limit;
    return;
  }
  if (is_header_done()) {
    return;  // a trailer of a chunked body: the head was handed out already
  }
  // Repeated lengths were checked to agree; one of them describes the body.
  if (field == http::field::content_length) {
    if (lengthSeen_) {
      return;
    }
    lengthSeen_ = true;
  }
  const std::string_view fieldName(name.data(), name.size());
  const std::string_view fieldValue(value.data(), value.size());
  if (field != http::field::unknown) {
    head_.fields.addNamed(canonicalNameOf(field), fieldValue);
  } else {
    head_.fields.add(fieldName, fieldValue);
  }
  if (headerMap_) {
    head_.headers.add(fieldName, fieldValue);
  }
}

void ResponseParser::on_chunk_header_impl(std::uint64_t /*size*/, BeastView extensions,
                                          beast::error_code& ec) {
  if (extensions.size() > kChunkMetadataLimit) {
    ec = http::error::bad_chunk_extension;
  }
}

std::size_t ResponseParser::on_body_impl(BeastView body, beast::error_code& /*ec*/) {
  // No bytes are copied. Returning the full size tells Beast that the whole piece was taken, so
  // none of it is offered again.
  piece_ = std::string_view(body.data(), body.size());
  return body.size();
}

std::size_t ResponseParser::on_chunk_body_impl(std::uint64_t /*remain*/, BeastView body,
                                               beast::error_code& /*ec*/) {
  piece_ = std::string_view(body.data(), body.size());
  return body.size();
}

// A plain buffer, and a connection's, whose blocks come from a shelf.
template Result<ResponseParser::Event> ResponseParser::advance(beast::flat_buffer& buffer);
template Result<ResponseParser::Event> ResponseParser::advance(
    beast::basic_flat_buffer<ShelfAllocator>& buffer);

}  // namespace waygate::client
