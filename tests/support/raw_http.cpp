/*
 * Sends the request bytes as given and parses answers with Beast over blocking sockets, with poll
 * in front of each read to bound the wait. Bytes read past the end of one response stay in
 * buffer_, where the next read or readUntilClose takes them first, so responses on one connection
 * must be read in order.
 */
#include "support/raw_http.hpp"

#include <poll.h>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/dynamic_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>

namespace waygate::testing {
namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

// The socket's reads, each waiting at most the time-out for the first byte. (A receive time-out
// on the socket does not do it: Asio's blocking read waits again when the system call gives up.)
class TimedReads {
 public:
  TimedReads(asio::ip::tcp::socket& socket, std::chrono::milliseconds timeout)
      : socket_(socket), timeout_(timeout) {}

  // Beast's blocking read needs both overloads of read_some, this one and the throwing one below.
  template <typename Buffers>
  std::size_t read_some(const Buffers& buffers, beast::error_code& ec) {
    pollfd ready{socket_.native_handle(), POLLIN, 0};
    // Only 0 means the time ran out; a poll error falls through to the socket read. The limit
    // holds per read, so a response that keeps trickling may take longer in all.
    if (::poll(&ready, 1, static_cast<int>(timeout_.count())) == 0) {
      ec = asio::error::timed_out;
      return 0;
    }
    return socket_.read_some(buffers, ec);
  }

  template <typename Buffers>
  std::size_t read_some(const Buffers& buffers) {
    beast::error_code ec;
    const std::size_t got = read_some(buffers, ec);
    if (ec) {
      throw boost::system::system_error(ec);
    }
    return got;
  }

 private:
  asio::ip::tcp::socket& socket_;
  std::chrono::milliseconds timeout_;
};

}  // namespace

RawConnection::RawConnection(unsigned short port, std::chrono::milliseconds timeout)
    : socket_(io_), timeout_(timeout) {
  socket_.connect({asio::ip::make_address("127.0.0.1"), port});
}

void RawConnection::send(std::string_view bytes) {
  asio::write(socket_, asio::buffer(bytes));
}

RawResponse RawConnection::read(bool toHead) {
  beast::http::response_parser<beast::http::string_body> parser;
  // Lifts Beast's default limit, which would fail large bodies.
  parser.body_limit(boost::none);
  // A HEAD answer may carry a Content-Length without a body, and the parser would wait for those
  // bytes.
  parser.skip(toHead);
  beast::error_code ec;
  TimedReads stream(socket_, timeout_);
  beast::http::read(stream, buffer_, parser, ec);
  RawResponse response;
  const auto& message = parser.get();
  // Without a full head, status stays 0 and the headers stay empty.
  if (parser.is_header_done()) {
    response.status = static_cast<int>(message.result_int());
    response.reason = std::string(message.reason());
    for (const auto& field : message) {
      response.headers.add(field.name_string(), field.value());
    }
    response.chunked = parser.chunked();
  }
  response.body = message.body();
  // A body cut short sets ec, so what did arrive is returned with complete false.
  response.complete = !ec && parser.is_done();
  return response;
}

std::string RawConnection::readUntilClose() {
  // An earlier read may have taken these bytes off the socket already, so they come first.
  std::string out = beast::buffers_to_string(buffer_.data());
  buffer_.consume(buffer_.size());
  std::array<char, 16384> chunk{};
  beast::error_code ec;
  TimedReads stream(socket_, timeout_);
  while (true) {
    std::size_t n = stream.read_some(asio::buffer(chunk), ec);
    if (ec) {
      break;
    }
    out.append(chunk.data(), n);
  }
  return out;
}

bool RawConnection::closedByPeer() {
  std::array<char, 1> byte{};
  beast::error_code ec;
  // Data or a time-out gives false, and a byte that arrives is consumed. Read the expected
  // responses before asking; bytes left in buffer_ are not looked at.
  TimedReads(socket_, timeout_).read_some(asio::buffer(byte), ec);
  return ec == asio::error::eof || ec == asio::error::connection_reset;
}

void RawConnection::close() {
  beast::error_code ec;
  // The error code overload keeps a failing close from throwing.
  socket_.close(ec);
}

RawResponse rawExchange(unsigned short port, std::string_view request) {
  RawConnection connection(port);
  connection.send(request);
  return connection.read();
}

std::string getRequest(std::string_view target, std::string_view extraHeaders) {
  // HTTP/1.1 without a Connection header leaves the connection open for further requests.
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: test\r\n" + std::string(extraHeaders) +
         "\r\n";
}

}  // namespace waygate::testing
