#include "support/raw_http.hpp"

#include <sys/socket.h>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/dynamic_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>

namespace waygate::testing {
namespace asio = boost::asio;
namespace beast = boost::beast;

RawConnection::RawConnection(unsigned short port, std::chrono::milliseconds timeout)
    : socket_(io_) {
  socket_.connect({asio::ip::make_address("127.0.0.1"), port});
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

void RawConnection::send(std::string_view bytes) {
  asio::write(socket_, asio::buffer(bytes));
}

RawResponse RawConnection::read(bool toHead) {
  beast::http::response_parser<beast::http::string_body> parser;
  parser.body_limit(boost::none);
  parser.skip(toHead);
  beast::error_code ec;
  beast::http::read(socket_, buffer_, parser, ec);
  RawResponse response;
  const auto& message = parser.get();
  if (parser.is_header_done()) {
    response.status = static_cast<int>(message.result_int());
    response.reason = std::string(message.reason());
    for (const auto& field : message) {
      response.headers.add(field.name_string(), field.value());
    }
    response.chunked = parser.chunked();
  }
  response.body = message.body();
  response.complete = !ec && parser.is_done();
  return response;
}

std::string RawConnection::readUntilClose() {
  std::string out = beast::buffers_to_string(buffer_.data());
  buffer_.consume(buffer_.size());
  std::array<char, 16384> chunk{};
  beast::error_code ec;
  while (true) {
    std::size_t n = socket_.read_some(asio::buffer(chunk), ec);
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
  socket_.read_some(asio::buffer(byte), ec);
  return ec == asio::error::eof || ec == asio::error::connection_reset;
}

void RawConnection::close() {
  beast::error_code ec;
  socket_.close(ec);
}

RawResponse rawExchange(unsigned short port, std::string_view request) {
  RawConnection connection(port);
  connection.send(request);
  return connection.read();
}

std::string getRequest(std::string_view target, std::string_view extraHeaders) {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: test\r\n" + std::string(extraHeaders) +
         "\r\n";
}

}  // namespace waygate::testing
