// One hop performed by libcurl on the worker's multi: the head is awaited, then the body read
// chunk by chunk through a bounded buffer. When the buffer is full the transfer pauses, and
// reading unpauses it, so a slow reader holds back the sender instead of filling memory. A
// streamed request body is read from the caller's BodyReader while the caller waits on this
// transfer (the send pauses until the next piece is there). At the deadline a transfer still
// running is cut, whether or not anyone is waiting on it.
#pragma once

#include <curl/curl.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "client/body_buffer.hpp"
#include "client/curl_easy.hpp"
#include "client/curl_multi.hpp"
#include "client/deadline.hpp"
#include "client/head_parser.hpp"
#include "client/response_head.hpp"
#include "client/transfer_request.hpp"
#include "client/transport.hpp"

namespace waygate::client {

class CurlTransfer : public std::enable_shared_from_this<CurlTransfer>,
                     private CurlMulti::Observer {
 public:
  static Result<std::shared_ptr<CurlTransfer>> start(CurlMulti& multi, const Transport& transport,
                                                     TransferRequest request, Deadline deadline);
  // Stops the transfer if it still runs; its connection is closed, not reused.
  ~CurlTransfer() override;
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Waits for the final head. The error is the cause (the caller adds method and URL).
  boost::asio::awaitable<Status> awaitHead();
  const ResponseHead& head() const { return head_; }

  // The next body bytes as received, valid until the next call; empty once the body is over.
  boost::asio::awaitable<Result<std::string_view>> nextChunk();
  // nextChunk() would answer without waiting.
  bool chunkReady() const { return !body_.empty() || ended_ || timedOut_; }

 private:
  CurlTransfer(CurlMulti& multi, TransferRequest request, Deadline deadline,
               const Transport& transport);
  Status configure(const Transport& transport);
  void configureConnection(const Transport& transport);
  void configureProxy(const Transport& transport);
  void configureMethod();

  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) noexcept;
  static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* self) noexcept;
  static std::size_t onRead(char* data, std::size_t size, std::size_t count, void* self) noexcept;
  static int onSeek(void* self, curl_off_t offset, int origin) noexcept;
  static int onSocketOptions(void* self, curl_socket_t fd, curlsocktype purpose) noexcept;
  void onTransferDone(CURLcode result) noexcept override;

  std::size_t readUpload(char* data, std::size_t size);
  bool wantsUpload() const { return wantsUpload_ && !ended_; }
  boost::asio::awaitable<void> pumpUpload();
  Status acceptUpload(std::size_t bytes);
  boost::asio::awaitable<void> waitEvent();
  void wake() { signal_.cancel(); }
  void armDeadline();
  void expire();
  void fail(std::string cause);
  void resume(bool receiving);
  std::string failureCause() const;

  CurlMulti& multi_;
  TransferRequest request_;
  std::shared_ptr<const std::string> trusted_;
  bool viaProxy_;
  std::string proxyHost_;
  int keepAliveProbes_;
  CurlEasy easy_;
  boost::asio::steady_timer signal_;    // wakes the waiting caller
  boost::asio::steady_timer deadline_;  // cuts the transfer at the deadline

  HeadParser parser_;
  ResponseHead head_;
  bool headDone_ = false;
  BodyBuffer body_;
  bool recvPaused_ = false;

  bool ended_ = false;
  bool timedOut_ = false;
  CURLcode result_ = CURLE_OK;
  std::string failure_;  // a failure found here rather than by curl

  std::size_t bodyOffset_ = 0;  // of a request body held in memory
  std::string upload_;          // the piece of a streamed request body curl is sending
  std::size_t uploadOffset_ = 0;
  std::uint64_t uploaded_ = 0;
  bool uploadEnded_ = false;
  bool wantsUpload_ = false;
  bool sendPaused_ = false;
};

}  // namespace waygate::client
