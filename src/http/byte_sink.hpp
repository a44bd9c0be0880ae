// Where the bytes of an answer go: the client's connection when the server runs, any stream of
// bytes otherwise. The response writer sees nothing else of the connection.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/system/error_code.hpp>
#include <span>

namespace waygate::http {

class ByteSink {
 public:
  virtual ~ByteSink() = default;

  // Writes every byte; the error that stopped it otherwise.
  virtual boost::asio::awaitable<boost::system::error_code> write(
      std::span<const boost::asio::const_buffer> buffers) = 0;
  // The server is stopping: the connection closes after the answer in progress.
  virtual bool stopping() const = 0;
};

}  // namespace waygate::http
