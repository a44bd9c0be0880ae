// A blocking HTTP/1.1 client for tests that need to see exactly what goes over the wire: raw
// request bytes out, one parsed response (or the raw bytes) back. Every read waits at most the
// connection's time-out for data, so a broken server fails the test instead of hanging it.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <chrono>
#include <string>

#include "base/header_map.hpp"

namespace waygate::testing {

struct RawResponse {
  int status = 0;
  std::string reason;
  HeaderMap headers;
  std::string body;
  bool chunked = false;
  bool complete = false;  // the body arrived in full according to its framing
};

class RawConnection {
 public:
  explicit RawConnection(unsigned short port,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

  void send(std::string_view bytes);
  // Reads one response; the answer to a HEAD request (`toHead`) ends with its head. A response cut
  // short comes back with complete == false.
  RawResponse read(bool toHead = false);
  // Reads until the server closes the connection (or the time-out) and returns the bytes.
  std::string readUntilClose();
  // Whether the server has closed the connection (reads EOF within the time-out).
  bool closedByPeer();
  void close();

  boost::asio::ip::tcp::socket& socket() { return socket_; }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  std::chrono::milliseconds timeout_;
  boost::beast::flat_buffer buffer_;
};

// One request on a new connection.
RawResponse rawExchange(unsigned short port, std::string_view request);

// "GET <target> HTTP/1.1" with Host and the extra header lines (each ending in "\r\n").
std::string getRequest(std::string_view target, std::string_view extraHeaders = "");

}  // namespace waygate::testing
