// Writes one response on a client connection. Status and headers may change until the first body
// byte is written (or rendered); then they are frozen, and the head goes out with the first body
// bytes that are sent, or at the end of the handler. A body written in one piece gets a
// Content-Length; a streamed body keeps the Content-Length its handler set, and is otherwise sent
// chunked (or delimited by closing the connection, for an HTTP/1.0 client).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/header_map.hpp"

namespace waygate::http {

class ResponseWriter {
 public:
  // `requestVersion` is 10 or 11; `keepAlive` whether the request allows another one after it.
  ResponseWriter(boost::asio::ip::tcp::socket& socket, unsigned requestVersion, bool keepAlive);

  HeaderMap& header() { return headers_; }
  // Replaces every value of the header by `value`; an empty value removes the header.
  void setHeader(std::string_view name, std::string_view value);

  // Records the status. Once the head is frozen a different status changes nothing (a warning in
  // debug mode).
  void writeHeader(int status);
  int status() const { return status_; }

  // Whether the head is frozen: some body was written, rendered or the head was sent.
  bool written() const { return written_; }
  bool headSent() const { return headSent_; }

  // Appends to the body without sending yet; it goes out with the next write or at the end.
  void buffer(std::string_view data);
  // Sends the head if it has not gone out, then what was buffered and `data`. False once the
  // connection has failed.
  boost::asio::awaitable<bool> write(std::string_view data);
  // Sends the head now (and anything buffered), before the body is known.
  boost::asio::awaitable<bool> flush() { return write({}); }
  // Ends the response: sends the head when nothing was sent yet, the final chunk of a chunked
  // body. False when the connection failed.
  boost::asio::awaitable<bool> finish();
  // Marks the body as cut short: no final chunk is sent and the connection closes after it, so the
  // client can tell the answer is incomplete.
  void abort();

  // Whether the connection can carry another request after this response.
  bool reusable() const { return keepAlive_ && !failed_; }
  bool failed() const { return failed_; }
  std::uint64_t bodyBytes() const { return bodyBytes_; }

 private:
  enum class Framing { none, length, chunked, close };

  void freeze();
  std::string head(bool streaming);
  boost::asio::awaitable<bool> send(std::string_view head, std::string_view pending,
                                    std::string_view data, std::string_view tail);
  // The part of `data` that still fits a declared Content-Length.
  std::string_view clampToDeclared(std::string_view data);

  boost::asio::ip::tcp::socket& socket_;
  unsigned requestVersion_;
  bool keepAlive_;
  HeaderMap headers_;
  HeaderMap frozen_;  // the headers as they were at the first body write
  int status_ = 200;
  bool written_ = false;
  bool headSent_ = false;
  bool failed_ = false;
  bool aborted_ = false;
  Framing framing_ = Framing::none;
  std::optional<std::uint64_t> declaredLength_;
  std::uint64_t bodyBytes_ = 0;
  std::string pending_;
};

// The reason phrase sent with a status code.
std::string_view reasonPhrase(int status);

}  // namespace waygate::http
