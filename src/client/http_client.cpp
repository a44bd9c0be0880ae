#include "client/http_client.hpp"

#include <fmt/format.h>

#include <boost/asio/this_coro.hpp>

#include "base/failed_awaitable.hpp"
#include "base/http_token.hpp"
#include "base/quoted_string.hpp"
#include "client/call.hpp"
#include "client/client_metrics.hpp"
#include "client/error_text.hpp"
#include "client/request_head.hpp"
#include "client/request_url.hpp"
#include "client/tls_context.hpp"
#include "dns/dial.hpp"
#include "dns/event_loop.hpp"

namespace waygate::client {

namespace asio = boost::asio;

namespace {

// The TLS context and the proxy origin are read from the transport before it is moved into the
// settings. The origin stays empty unless the proxy's scheme is https.
std::shared_ptr<const ClientSettings> settingsOf(Transport transport,
                                                 std::chrono::milliseconds timeout) {
  auto tls = makeTlsContext(transport.caFile);
  std::string proxyOrigin;
  if (transport.proxy && transport.proxy->scheme == "https") {
    proxyOrigin = "https://" + dns::joinHostPort(transport.proxy->host, transport.proxy->port);
  }
  return std::make_shared<const ClientSettings>(
      ClientSettings{std::move(transport), timeout, std::move(tls), std::move(proxyOrigin)});
}

// A stream wins over an in-memory body; a stream of length 0 or an empty text counts as no body.
// The text is moved out of the request.
CallBody bodyOf(UpstreamRequest& request) {
  CallBody body;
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

// Through the upstream proxy, which resolves names itself, a hop that asks for the check is
// judged on the IP address its URL names, if any. (A direct connection is checked as it dials.)
Status admitThroughProxy(const ClientSettings& settings, bool checkEgress, const Hop& hop) {
  if (!checkEgress || !settings.transport.proxy) {
    return success();
  }
  return settings.transport.egress.admitHost(hostOf(hop.url));
}

// Whether the current hop may be sent: a URL the client fetches, a usable upstream proxy, and the
// egress policy's consent where the proxy must be asked; the error is the failure's whole text.
Status checkHop(const ClientSettings& settings, bool checkEgress, const RedirectPolicy& policy) {
  if (auto fetchable = checkFetchable(policy.hop().url); !fetchable) {
    return Error{policy.failure(fetchable.error())};
  }
  if (!settings.transport.proxyError.empty()) {
    countUpstreamFailure(UpstreamFailure::proxy);
    return Error{policy.failure("proxyconnect tcp: " + settings.transport.proxyError)};
  }
  if (auto admitted = admitThroughProxy(settings, checkEgress, policy.hop()); !admitted) {
    countUpstreamFailure(UpstreamFailure::refused);
    return Error{policy.failure(admitted.error()), admitted.errorCode()};
  }
  return success();
}

// `requested` is the URL's text as the caller gave it: the final URL takes it rather than a copy
// when no redirect (nor the normalizing of the text) changed it.
Response answer(const Hop& hop, std::shared_ptr<Call> call, std::string& requested) {
  ResponseHead& head = call->head();
  Response response;
  response.status = head.status;
  response.statusText = std::move(head.statusText);
  response.headers = std::move(head.headers);
  response.fields = std::move(head.fields);
  if (hop.url.buffer() == requested) {
    response.finalUrl = std::move(requested);
  } else {
    response.finalUrl = std::string(hop.url.buffer());
  }
  const bool gunzip = addsGzip(hop.method, hop.headers) &&
                      equalsIgnoreCase(response.fields.get("Content-Encoding"), "gzip");
  if (gunzip) {
    for (std::string_view name : {"Content-Encoding", "Content-Length"}) {
      response.headers.remove(name);
      response.fields.remove(name);
    }
  }
  response.body.emplace(std::move(call), gunzip);
  return response;
}

// The call: its hops, as the redirects lead, up to the answer. `settings` are the client's, which
// outlives its calls; `requested` is the URL's text as the caller gave it.
asio::awaitable<Result<Response>> follow(const std::shared_ptr<const ClientSettings>& settings,
                                         std::shared_ptr<Call> call, std::string requested) {
  RedirectPolicy& policy = call->redirects();
  asio::io_context* io = dns::eventLoopOf(co_await asio::this_coro::executor);
  if (io == nullptr) {
    co_return Error{
        requestError(policy.hop().method, requested, "the client runs on io_context loops only")};
  }
  call->start(ClientLoop::of(*io, settings));
  while (true) {
    if (auto ready = checkHop(*settings, call->options().checkEgress, policy); !ready) {
      co_return Error{ready.error(), ready.errorCode()};
    }
    if (auto sent = co_await call->roundTrip(policy.hop()); !sent) {
      co_return Error{policy.failure(sent.error()), sent.errorCode()};
    }
    const ResponseHead& head = call->head();
    auto outcome = policy.next(head.status, head.fields.get("Location"));
    if (!outcome) {
      countUpstreamFailure(UpstreamFailure::other);  // a redirect that cannot be followed
      co_return Error{outcome.error()};
    }
    if (*outcome == RedirectPolicy::Outcome::answer) {
      co_return answer(policy.hop(), std::move(call), requested);
    }
    co_await call->discardBody();
  }
}

}  // namespace

HttpClient::HttpClient(Transport transport, std::chrono::milliseconds timeout)
    : settings_(settingsOf(std::move(transport), timeout)) {}

// Not a coroutine: the checks need no loop, and the request moves into the call, whose frame
// (follow) holds little more than the answer.
asio::awaitable<Result<Response>> HttpClient::send(UpstreamRequest request) const {
  std::string method = request.method.empty() ? "GET" : std::move(request.method);
  if (!isToken(method)) {
    return failedAwaitable<Response>(Error{
        requestError(method, request.url, fmt::format("invalid method {}", quoteString(method)))});
  }
  if (!request.parsedUrl) {
    auto parsed = parseUrl(request.url);
    if (!parsed) {
      return failedAwaitable<Response>(Error{requestError(method, request.url, parsed.error())});
    }
    request.parsedUrl = std::move(*parsed);
  }
  CallBody body = bodyOf(request);
  const BodyKind kind = body.kind;
  auto call =
      std::make_shared<Call>(std::move(body), CallOptions{request.checkEgress, request.headerMap},
                             RedirectPolicy(std::move(method), std::move(*request.parsedUrl),
                                            std::move(request.headers), kind));
  return follow(settings_, std::move(call), std::move(request.url));
}

}  // namespace waygate::client
