// The body of an answer, read chunk by chunk. Reading drains the transfer's bounded buffer and
// lets it continue; a gzip body the client asked for itself is decoded in bounded steps as it is
// read. Destroying the body stops the transfer and releases its connection. It must not outlive
// the event loop it was received on.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "client/curl_transfer.hpp"
#include "client/gzip_inflater.hpp"

namespace waygate::client {

class ResponseBody {
 public:
  ResponseBody(std::shared_ptr<CurlTransfer> transfer, bool gunzip);
  ~ResponseBody();
  ResponseBody(const ResponseBody&) = delete;
  ResponseBody& operator=(const ResponseBody&) = delete;

  // The next bytes of the body, valid until the next call; empty when the body has ended. An
  // error means the body was cut short (deadline, reset, corrupt gzip ...).
  boost::asio::awaitable<Result<std::string_view>> next();
  // next() would answer without waiting (known only for a body passed on as received).
  bool ready() const { return !inflater_ && transfer_->chunkReady(); }

  // The whole (rest of the) body, or an error once it grows past `cap` bytes.
  boost::asio::awaitable<Result<std::string>> readAll(std::size_t cap);

 private:
  boost::asio::awaitable<Result<std::string_view>> nextDecoded();

  std::shared_ptr<CurlTransfer> transfer_;
  std::unique_ptr<GzipInflater> inflater_;
  bool rawEnded_ = false;
};

}  // namespace waygate::client
