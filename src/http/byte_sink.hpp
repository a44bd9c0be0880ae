// Where the bytes of an answer go: the client's connection when the server runs, any stream of
// bytes otherwise. The response writer sees nothing else of the connection.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <span>
#include <string>

#include "base/kept_storage.hpp"

namespace waygate::http {

class ByteSink {
 public:
  virtual ~ByteSink() = default;

  // Writes every byte; the error that stopped it otherwise.
  virtual boost::asio::awaitable<boost::system::error_code> write(
      std::span<const boost::asio::const_buffer> buffers) = 0;
  // The server is stopping: the connection closes after the answer in progress.
  virtual bool stopping() const = 0;

  // Where a head, or the framing of a body piece, is put together before it is written; emptied
  // for each use. It stays with the sink between answers, so that an answer's head costs no
  // allocation, unless a rare large one made it grow.
  std::string& headBuffer() {
    clearKeeping(headBuffer_, kKeptHeadBuffer);
    return headBuffer_;
  }

 private:
  static constexpr std::size_t kKeptHeadBuffer = std::size_t{16} * 1024;

  std::string headBuffer_;
};

}  // namespace waygate::http
