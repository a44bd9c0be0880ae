#include "proxy/forwarding.hpp"

#include <fmt/format.h>

#include "base/quoted_string.hpp"
#include "client/request_url.hpp"
#include "http/json_writer.hpp"
#include "proxy/header_policy.hpp"
#include "proxy/playlist_rewrite.hpp"

namespace waygate::proxy {
namespace asio = boost::asio;

namespace {

// A playlist is read whole before it is rewritten; past this it is refused instead.
constexpr std::size_t kPlaylistCap = std::size_t{32} * 1024 * 1024;

void answerError(http::Context& context, std::string_view text) {
  context.renderJson(500, http::jsonObject("error", text));
}

// The outbound request: the incoming method, headers in order and body (streamed), to the target
// with the scheme the incoming request-target carried, if any.
Result<client::Request> outboundRequest(http::Context& context, const std::string& target) {
  http::Request& incoming = context.request();
  std::string url = ensureProtocol(target, incoming.scheme);
  if (auto parsed = client::parseUrl(url); !parsed) {
    return Error{fmt::format("parse {}: {}", quoteString(url), parsed.error())};
  }
  client::Request outbound;
  outbound.method = incoming.method;
  outbound.url = std::move(url);
  copyHeaders(incoming.headers, outbound.headers);
  if (incoming.hasBody) {
    outbound.bodyStream = incoming.body;
    outbound.bodyLength = parseDecimal(incoming.headers.get("Content-Length"));
  }
  return outbound;
}

void applyAnswerHead(http::ResponseWriter& writer, const client::Response& response) {
  copyResponseHeaders(response.headers, writer.header());
  setNoCacheHeaders(writer.header());
  setCorsHeaders(writer.header());
  writer.writeHeader(response.status);
}

// Sends the head at once, then the body as it arrives; body bytes already at hand go out with the
// head in one write. A body cut short upstream ends the client connection too, so the client sees
// the answer is incomplete.
asio::awaitable<void> relayStreamed(http::ResponseWriter& writer, client::Response& response) {
  applyAnswerHead(writer, response);
  if (!response.body->ready() && !co_await writer.flush()) {
    co_return;
  }
  while (true) {
    auto chunk = co_await response.body->next();
    if (!chunk) {
      if (!writer.headSent()) {
        co_await writer.flush();  // as streamed: an empty complete body would hide the cut
      }
      writer.abort();
      co_return;
    }
    if (chunk->empty() || !co_await writer.write(*chunk)) {
      co_return;
    }
  }
}

asio::awaitable<Result<client::Response>> forward(http::Context& context,
                                                  const client::HttpClient& client,
                                                  const std::string& target,
                                                  bool decodeForRewriting) {
  auto request = outboundRequest(context, target);
  if (!request) {
    co_return Error{request.error()};
  }
  if (decodeForRewriting) {
    // Without an Accept-Encoding of the caller's, the client asks for gzip itself and decodes
    // it, so a compressed playlist arrives as text that can be rewritten.
    request->headers.remove("Accept-Encoding");
  }
  co_return co_await client.send(std::move(*request));
}

}  // namespace

asio::awaitable<void> proxyCommonHandler(http::Context& context, const client::HttpClient& client,
                                         std::string target) {
  auto response = co_await forward(context, client, target, /*decodeForRewriting=*/false);
  if (!response) {
    answerError(context, response.error());
    co_return;
  }
  co_await relayStreamed(context.writer(), *response);
}

asio::awaitable<void> proxyM3U8Handler(http::Context& context, const client::HttpClient& client,
                                       std::string target) {
  auto response = co_await forward(context, client, target, /*decodeForRewriting=*/true);
  if (!response) {
    answerError(context, response.error());
    co_return;
  }
  if (!isPlaylistContentType(response->headers.get("Content-Type"))) {
    co_await relayStreamed(context.writer(), *response);
    co_return;
  }
  auto playlist = co_await response->body->readAll(kPlaylistCap);
  if (!playlist) {
    answerError(context, playlist.error());
    co_return;
  }
  http::ResponseWriter& writer = context.writer();
  applyAnswerHead(writer, *response);
  removeBodyEncodingHeaders(writer.header());
  writer.buffer(replaceRelativePathsInM3U8(*playlist, response->finalUrl));
}

}  // namespace waygate::proxy
