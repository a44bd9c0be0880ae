// A body that arrives piece by piece: a request body read from a client connection, or a response
// body read from an upstream. Reading is what applies backpressure to the sender.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <cstddef>

#include "base/result.hpp"

namespace waygate {

class BodyReader {
 public:
  virtual ~BodyReader() = default;

  // Reads up to buffer.size() bytes into the buffer. 0 means the body has ended; an error means it
  // was cut short.
  virtual boost::asio::awaitable<Result<std::size_t>> read(boost::asio::mutable_buffer buffer) = 0;

  // Ends a read in progress with an error (the reader gave up on the body); later reads fail too.
  virtual void cancel() = 0;
};

}  // namespace waygate
