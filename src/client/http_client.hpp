// The proxy client: every outbound request of the service goes through it. Requests run on the
// calling coroutine's worker loop (its curl multi and c-ares channel); only the DNSCache and the
// read-only settings are shared between loops. One request, its redirects and its whole body
// share one overall deadline.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>

#include "base/result.hpp"
#include "client/curl_multi.hpp"
#include "client/deadline.hpp"
#include "client/redirect_policy.hpp"
#include "client/request.hpp"
#include "client/response.hpp"
#include "client/transport.hpp"

namespace waygate::client {

class HttpClient {
 public:
  static constexpr std::chrono::milliseconds kTimeout{10'000};

  explicit HttpClient(Transport transport, std::chrono::milliseconds timeout = kTimeout)
      : transport_(std::move(transport)), timeout_(timeout) {}

  // Sends the request, following redirects, and returns the last answer's head with its body
  // to read; or the error text: Get "http://x/": <cause>.
  boost::asio::awaitable<Result<Response>> send(Request request) const;

  std::chrono::milliseconds timeout() const { return timeout_; }

 private:
  struct Body {
    BodyKind kind = BodyKind::none;
    std::shared_ptr<const std::string> text;
    BodyReader* stream = nullptr;
    std::optional<std::uint64_t> length;
  };

  static Body bodyOf(Request& request);
  boost::asio::awaitable<Result<std::shared_ptr<CurlTransfer>>> startHop(CurlMulti& multi,
                                                                         const Hop& hop,
                                                                         const Body& body,
                                                                         Deadline deadline) const;
  boost::asio::awaitable<Status> pinConnection(TransferRequest& transfer, const Hop& hop,
                                               Deadline deadline) const;
  static Response answer(const Hop& hop, std::shared_ptr<CurlTransfer> transfer);

  Transport transport_;
  std::chrono::milliseconds timeout_;
};

}  // namespace waygate::client
