#include "client/http_client.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cctype>

#include "base/quoted_string.hpp"
#include "client/curl_transfer.hpp"
#include "client/error_text.hpp"
#include "client/event_loop.hpp"
#include "client/request_headers.hpp"
#include "client/request_url.hpp"

namespace waygate::client {

namespace asio = boost::asio;

namespace {

std::string bracketed(const std::string& address) {
  return address.find(':') == std::string::npos ? address : "[" + address + "]";
}

std::string hostPort(const std::string& address, std::uint16_t port) {
  return fmt::format("{}:{}", bracketed(address), port);
}

bool pastDeadline(Deadline deadline) {
  return std::chrono::steady_clock::now() >= deadline;
}

}  // namespace

asio::awaitable<Result<Response>> HttpClient::send(Request request) const {
  const Deadline deadline = std::chrono::steady_clock::now() + timeout_;
  const std::string method = request.method.empty() ? "GET" : request.method;
  if (!isToken(method)) {
    co_return Error{
        requestError(method, request.url, fmt::format("invalid method {}", quoteString(method)))};
  }
  auto url = parseUrl(request.url);
  if (!url) {
    co_return Error{requestError(method, request.url, url.error())};
  }
  asio::io_context* loop = eventLoopOf(co_await asio::this_coro::executor);
  if (loop == nullptr) {
    co_return Error{requestError(method, request.url, "the client runs on io_context loops only")};
  }
  CurlMulti& multi = asio::use_service<CurlMulti>(*loop);
  const Body body = bodyOf(request);
  RedirectPolicy policy(method, std::move(*url), std::move(request.headers), body.kind);
  while (true) {
    auto transfer = co_await startHop(multi, policy.hop(), body, deadline);
    if (!transfer) {
      co_return Error{policy.failure(pastDeadline(deadline) ? kHeadTimeout : transfer.error())};
    }
    if (auto head = co_await (*transfer)->awaitHead(); !head) {
      co_return Error{policy.failure(head.error())};
    }
    const ResponseHead& head = (*transfer)->head();
    auto outcome = policy.next(head.status, head.headers.get("Location"));
    if (!outcome) {
      co_return Error{outcome.error()};
    }
    if (*outcome == RedirectPolicy::Outcome::answer) {
      co_return answer(policy.hop(), std::move(*transfer));
    }
  }
}

HttpClient::Body HttpClient::bodyOf(Request& request) {
  Body body;
  if (request.bodyStream != nullptr && request.bodyLength != std::uint64_t{0}) {
    body.kind = BodyKind::stream;
    body.stream = request.bodyStream;
    body.length = request.bodyLength;
  } else if (request.body && !request.body->empty()) {
    body.kind = BodyKind::replayable;
    body.text = std::make_shared<const std::string>(std::move(*request.body));
  }
  return body;
}

asio::awaitable<Result<std::shared_ptr<CurlTransfer>>> HttpClient::startHop(
    CurlMulti& multi, const Hop& hop, const Body& body, Deadline deadline) const {
  if (auto ok = checkFetchable(hop.url); !ok) {
    co_return Error{ok.error()};
  }
  if (!transport_.proxyError.empty()) {
    co_return Error{"proxyconnect tcp: " + transport_.proxyError};
  }
  auto lines = requestHeaderLines({hop.method, hop.url, hop.headers, transport_.defaultUserAgent});
  if (!lines) {
    co_return Error{lines.error()};
  }
  TransferRequest transfer;
  transfer.method = hop.method;
  transfer.url = wireUrl(hop.url);
  transfer.host = hostOf(hop.url);
  transfer.headerLines = std::move(*lines);
  if (auto pinned = co_await pinConnection(transfer, hop, deadline); !pinned) {
    co_return Error{pinned.error()};
  }
  if (hop.withBody) {
    transfer.body = body.text;
    transfer.bodyStream = body.stream;
    transfer.bodyLength = body.length;
  }
  if (pastDeadline(deadline)) {
    co_return Error{std::string(kHeadTimeout)};
  }
  co_return CurlTransfer::start(multi, transport_, std::move(transfer), deadline);
}

// The connection goes to the first cached address of the target, or, with an upstream proxy,
// of the proxy (the proxy resolves the target itself).
asio::awaitable<Status> HttpClient::pinConnection(TransferRequest& transfer, const Hop& hop,
                                                  Deadline deadline) const {
  if (transport_.proxy) {
    const UpstreamProxy& proxy = *transport_.proxy;
    auto address = co_await transport_.dial.addressFor(proxy.host, deadline);
    if (!address) {
      co_return Error{"proxyconnect tcp: " + address.error()};
    }
    if (!isIpLiteral(proxy.host)) {
      transfer.resolve = fmt::format("{}:{}:{}", proxy.host, proxy.port, bracketed(*address));
    }
    transfer.dialAddress = hostPort(*address, proxy.port);
    co_return success();
  }
  const std::uint16_t port = portOf(hop.url);
  auto address = co_await transport_.dial.addressFor(transfer.host, deadline);
  if (!address) {
    co_return Error{address.error()};
  }
  if (!isIpLiteral(transfer.host)) {
    transfer.connectTo = fmt::format("::{}:{}", bracketed(*address), port);
  }
  transfer.dialAddress = hostPort(*address, port);
  co_return success();
}

Response HttpClient::answer(const Hop& hop, std::shared_ptr<CurlTransfer> transfer) {
  const ResponseHead& head = transfer->head();
  Response response;
  response.status = head.status;
  response.statusText = head.statusText;
  response.headers = head.headers;
  response.finalUrl = std::string(hop.url.buffer());
  const bool gunzip = addsGzip(hop.method, hop.headers) &&
                      equalsIgnoreCase(response.headers.get("Content-Encoding"), "gzip");
  if (gunzip) {
    response.headers.remove("Content-Encoding");
    response.headers.remove("Content-Length");
  }
  response.body = std::make_unique<ResponseBody>(std::move(transfer), gunzip);
  return response;
}

}  // namespace waygate::client
