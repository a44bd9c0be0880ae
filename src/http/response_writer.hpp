// Writes one response on a client connection. Status and headers may change until the first body
// byte is written (or rendered); then they are frozen, and the head goes out with the first body
// bytes that are sent, or at the end of the handler. How the body is framed is decided once, when
// the head goes out: a body written in one piece gets a Content-Length; a streamed body keeps the
// Content-Length its handler set, and is otherwise sent chunked (or delimited by closing the
// connection, for an HTTP/1.0 client). The answer to a HEAD request is the head a GET would get,
// without the body. An answer whose head goes out while the server stops says that the connection
// closes after it.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/field_list.hpp"
#include "base/header_map.hpp"
#include "http/byte_sink.hpp"

namespace waygate::http {

class ResponseWriter {
 public:
  struct RequestTraits {
    unsigned version = 11;  // 10 or 11
    bool keepAlive = true;  // the request allows another one after it
    bool head = false;      // a HEAD request: no body goes out
  };

  ResponseWriter(ByteSink& connection, RequestTraits request);

  HeaderMap& header() { return headers_; }
  // Replaces every value of the header by `value`; an empty value removes the header.
  void setHeader(std::string_view name, std::string_view value);
  // Fields that go out ahead of the header map's, in their order: a head passed on from
  // elsewhere, its fields chosen already. A header of the map replaces the fields of its name;
  // otherwise they count as the map's would (Content-Length, Connection, Date). Once the head is
  // frozen it is what it was.
  void relay(FieldList fields);

  // Records the status. Once the head is frozen a different status changes nothing (a warning in
  // debug mode).
  void writeHeader(int status);
  int status() const { return status_; }

  // Whether the head is frozen: some body was written or rendered, or the head was sent.
  bool written() const { return phase_ != Phase::open; }
  bool headSent() const { return phase_ == Phase::streaming || phase_ == Phase::finished; }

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
  // Drops an answer whose head has not gone out (its status, headers and buffered body) for a
  // plain one, after which the connection closes.
  void replace(int status, std::string_view contentType, std::string_view body);
  // Marks the body as cut short: no final chunk is sent and the connection closes after it, so the
  // client can tell the answer is incomplete.
  void abort();

  // Whether the connection can carry another request after this response.
  bool reusable() const { return request_.keepAlive && !failed_; }

 private:
  enum class Phase {
    open,       // status and headers may change
    frozen,     // body bytes are buffered; the head is fixed but not sent
    streaming,  // the head is out, the body goes out as framing_ says
    finished,   // complete, cut short or failed: nothing more is sent
  };
  enum class Framing { none, length, chunked, close };

  void freeze();
  // Fixes the framing (the one place that decides it) and renders the head into `out`.
  void sendHead(bool streaming, std::string& out);
  void decideFraming(bool streaming);
  // What the relayed fields say of the framing.
  struct RelayedFraming {
    bool close = false;                      // "Connection: close"
    std::optional<std::string_view> length;  // the first Content-Length
    bool date = false;
  };
  // Leaves out of the relayed fields, in one pass, what the framing decides itself (Connection,
  // Transfer-Encoding) and what the map replaces, and tells what they said.
  RelayedFraming settleRelayed();
  void renderHead(std::string& out) const;
  // The part of `data` that the framing lets through: nothing for a body-less answer, at most
  // what is left of a declared Content-Length.
  std::string_view admit(std::string_view data);
  boost::asio::awaitable<bool> send(std::string_view head, std::string_view pending,
                                    std::string_view data, std::string_view tail);
  // What a write ended with: false, and nothing more goes out, once one has failed.
  bool sent(const boost::system::error_code& ec);
  bool bodyShort() const { return framing_ == Framing::length && bodyBytes_ < declaredLength_; }

  ByteSink& connection_;
  RequestTraits request_;
  HeaderMap headers_;
  HeaderMap frozen_;  // the headers as they were at the first body write
  FieldList relayed_;
  bool relayedDate_ = false;  // the relayed fields carry a Date
  int status_ = 200;
  Phase phase_ = Phase::open;
  Framing framing_ = Framing::none;
  std::uint64_t declaredLength_ = 0;
  std::uint64_t bodyBytes_ = 0;
  bool failed_ = false;
  bool aborted_ = false;
  std::string pending_;
};

// The reason phrase sent with a status code.
std::string_view reasonPhrase(int status);

}  // namespace waygate::http
