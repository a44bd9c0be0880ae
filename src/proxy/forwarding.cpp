#include "proxy/forwarding.hpp"

#include <fmt/format.h>

#include <chrono>

#include "base/content_decoder.hpp"
#include "base/failed_awaitable.hpp"
#include "base/logger.hpp"
#include "base/quoted_string.hpp"
#include "base/url_redaction.hpp"
#include "client/egress_policy.hpp"
#include "client/error_text.hpp"
#include "client/request_url.hpp"
#include "dns/deadline.hpp"
#include "http/json_writer.hpp"
#include "proxy/header_policy.hpp"
#include "proxy/playlist_rewriter.hpp"
#include "proxy/proxy_metrics.hpp"

namespace waygate::proxy {
namespace asio = boost::asio;

namespace {

// An upstream answer being relayed, and the client it came through.
struct Relay {
  const client::HttpClient& client;
  client::Response& response;
};

// A target the egress policy refused is forbidden; any other failure is the service's.
template <typename T>
void answerError(http::Context& context, const Result<T>& failed) {
  const int status = failed.errorCode() == client::UpstreamFailure::refused ? 403 : 500;
  context.renderJson(status, http::jsonObject("error", failed.error()));
}

// The outbound request: the incoming method, headers in order and body (streamed), to the target
// with the scheme the incoming request-target carried, if any; each of its hops must pass the
// egress policy.
Result<client::UpstreamRequest> outboundRequest(http::Context& context, std::string target,
                                                bool playlist) {
  http::Request& incoming = context.request();
  std::string url = ensureProtocol(std::move(target), incoming.scheme);
  auto parsed = client::parseUrl(url);
  if (!parsed) {
    return Error{fmt::format("parse {}: {}", quoteString(url), parsed.error())};
  }
  client::UpstreamRequest outbound;
  outbound.headerMap = playlist;  // an answer that is passed on as received needs none
  outbound.method = incoming.method;
  outbound.url = std::move(url);
  outbound.parsedUrl = std::move(*parsed);
  outbound.checkEgress = true;
  if (incoming.hasBody) {
    outbound.bodyStream = incoming.body;
    outbound.bodyLength = parseDecimal(incoming.headers.get("Content-Length"));
  }
  // The headers go on as they came (the request head leaves out what a hop must not carry). The
  // handler reads none of them afterwards: the map moves over instead of being copied.
  outbound.headers = std::move(incoming.headers);
  return outbound;
}

// The outbound request, sent; one that cannot be made fails as a send does. (Not a coroutine: the
// request moves into the client's own frame, and the handler's frame holds none of it.)
asio::awaitable<Result<client::Response>> sendOutbound(http::Context& context,
                                                       const client::HttpClient& client,
                                                       std::string target, bool playlist) {
  auto request = outboundRequest(context, std::move(target), playlist);
  if (!request) {
    return failedAwaitable<client::Response>(Error{request.error(), request.errorCode()});
  }
  return client.send(std::move(*request));
}

// The answer's headers go onto the response; the caller reads none of them afterwards.
void applyAnswerHead(http::ResponseWriter& writer, client::Response& response) {
  copyResponseHeaders(std::move(response.headers), writer.header());
  setNoCacheHeaders(writer.header());
  setCorsHeaders(writer.header());
  writer.writeHeader(response.status);
}

// The same for an answer passed on as received: its fields are relayed in the order they came,
// without a map unless the head is long.
void relayAnswerHead(http::ResponseWriter& writer, client::Response& response) {
  if (relayAnswerFields(response.fields)) {
    writer.relay(std::move(response.fields));
    writer.writeHeader(response.status);
    return;
  }
  response.headers = headerMapOf(response.fields);
  applyAnswerHead(writer, response);
}

// Sends the head now when no body bytes are at hand to go out with it, so that the client sees
// the answer begin. False once the client is gone.
asio::awaitable<bool> sendHeadUnlessBodyReady(http::ResponseWriter& writer,
                                              const client::Response& response) {
  if (response.body->ready()) {
    co_return true;
  }
  co_return co_await writer.flush();
}

std::string cutReason(client::BodyCut cut, std::chrono::milliseconds timeout) {
  const double seconds = std::chrono::duration<double>(timeout).count();
  switch (cut) {
    case client::BodyCut::silence:
      return fmt::format("上游 {:g} 秒没有发送数据", seconds);
    case client::BodyCut::deadline:
      return fmt::format("超过 {:g} 秒时限", seconds);
    case client::BodyCut::decoding:
      return "解码失败";
    case client::BodyCut::upstream:
      break;
  }
  return "上游提前结束";
}

// An answer whose body ended early: the head goes out as streamed (an empty complete body would
// hide the cut) and the client connection closes after it, so the client sees it is incomplete.
// The program log names the URL the body came from (without a password) and why it ended.
asio::awaitable<void> cutShort(http::Context& context, const Relay& relay, client::BodyCut cut,
                               std::string_view error) {
  logLine("代理响应被截断（{}）: {}: {}", cutReason(cut, relay.client.timeout()),
          redactUrlPassword(relay.response.finalUrl), error);
  http::ResponseWriter& writer = context.writer();
  if (!writer.headSent()) {
    co_await writer.flush();
  }
  writer.abort();
}

// Sends the head at once, then the body as it arrives, for as long as it keeps moving (the
// request's deadline ended with the head; the client's time-out of silence from the upstream cuts
// it); body bytes already at hand go out with the head in one write. The upstream body is released
// as soon as it has ended, before the client has taken the last bytes.
asio::awaitable<void> relayStreamed(http::Context& context, const Relay& relay) {
  client::Response& response = relay.response;
  http::ResponseWriter& writer = context.writer();
  response.body->cutOnlyWhenSilent();
  relayAnswerHead(writer, response);
  if (!co_await sendHeadUnlessBodyReady(writer, response)) {
    co_return;
  }
  while (true) {
    // A piece that is at hand goes on without a read being awaited.
    Result<std::string_view> chunk = std::string_view();
    if (auto atHand = response.body->pieceAtHand()) {
      chunk = std::move(*atHand);
    } else {
      chunk = co_await response.body->next();
    }
    if (!chunk) {
      const client::BodyCut cut = response.body->cut();
      response.body.reset();
      co_await cutShort(context, relay, cut, chunk.error());
      co_return;
    }
    if (chunk->empty()) {
      response.body.reset();
      co_return;
    }
    countReceivedBytes(chunk->size());
    if (!co_await writer.write(*chunk)) {
      co_return;
    }
    countSentBytes(chunk->size());
  }
}

// Whether a rewritten playlist may go on: decoding and rewriting are work of the service's own,
// which a few kilobytes of stacked compression can make last for ever at the pace of a fast
// client, so the outbound request's deadline is looked at after every step of it.
Status withinDeadline(dns::Deadline deadline) {
  if (std::chrono::steady_clock::now() < deadline) {
    return success();
  }
  return Error{std::string(client::kBodyTimeout)};
}

// Rewrites one decoded piece of a playlist and writes every step of it; an error once the
// deadline has passed, false once the client is gone.
asio::awaitable<Result<bool>> sendRewritten(http::ResponseWriter& writer,
                                            PlaylistRewriter& rewriter, std::string_view piece,
                                            dns::Deadline deadline) {
  rewriter.feed(piece);
  for (std::string_view step = rewriter.next(); !step.empty(); step = rewriter.next()) {
    if (!co_await writer.write(step)) {
      co_return false;
    }
    countSentBytes(step.size());
    if (Status inTime = withinDeadline(deadline); !inTime) {
      co_return Error{inTime.error()};
    }
  }
  co_return true;
}

// Decodes one upstream piece in bounded steps and sends each rewritten; an error when the
// encoding is corrupt or the deadline has passed, false once the client is gone.
asio::awaitable<Result<bool>> sendDecoded(http::ResponseWriter& writer, PlaylistRewriter& rewriter,
                                          ContentDecoder* decoder, std::string_view raw,
                                          dns::Deadline deadline) {
  if (Status inTime = withinDeadline(deadline); !inTime) {
    co_return Error{inTime.error()};
  }
  if (decoder == nullptr) {
    co_return co_await sendRewritten(writer, rewriter, raw, deadline);
  }
  decoder->feed(raw);
  while (true) {
    auto decoded = decoder->decode();
    if (!decoded) {
      co_return Error{decoded.error()};
    }
    if (decoded->empty()) {
      co_return true;
    }
    auto sent = co_await sendRewritten(writer, rewriter, *decoded, deadline);
    if (!sent || !*sent) {
      co_return sent;
    }
  }
}

// After the upstream body has ended (and was released): a corrupt or unfinished encoding cuts the
// answer short; otherwise the last line, when it had no line feed, goes out.
asio::awaitable<void> endRewritten(http::Context& context, const Relay& relay,
                                   PlaylistRewriter& rewriter,
                                   std::unique_ptr<ContentDecoder> decoder) {
  if (decoder) {
    Status ended = decoder->finish();
    decoder.reset();
    if (!ended) {
      context.addError(ended.error());
      co_await cutShort(context, relay, client::BodyCut::decoding, ended.error());
      co_return;
    }
  }
  if (std::string_view last = rewriter.finish(); !last.empty()) {
    if (co_await context.writer().write(last)) {
      countSentBytes(last.size());
    }
  }
}

// A playlist, decoded (when `decoder` is set) and rewritten as it streams: the head first, then
// each piece of the upstream body, the next one read only once everything made of the last one
// was written. The body is sent chunked, without the upstream's headers that describe its bytes
// (Content-Length, Content-Encoding, ETag ...). A corrupt encoding cuts the answer short. The
// request's deadline bounds the whole answer, looked at after every step of decoding and
// rewriting too: a playlist is small, and the bound caps what a decoding bomb can cost.
asio::awaitable<void> relayRewritten(http::Context& context, const Relay& relay,
                                     std::unique_ptr<ContentDecoder> decoder,
                                     dns::Deadline deadline, std::string_view playlistPrefix) {
  client::Response& response = relay.response;
  http::ResponseWriter& writer = context.writer();
  applyAnswerHead(writer, response);
  removeUpstreamBodyHeaders(writer.header());
  if (!co_await sendHeadUnlessBodyReady(writer, response)) {
    co_return;
  }
  PlaylistRewriter rewriter(response.finalUrl);
  if (!playlistPrefix.empty()) {
    rewriter.routeEntriesThrough(std::string(playlistPrefix));
  }
  while (true) {
    auto raw = co_await response.body->next();
    if (!raw) {
      const client::BodyCut cut = response.body->cut();
      response.body.reset();
      co_await cutShort(context, relay, cut, raw.error());
      co_return;
    }
    if (raw->empty()) {
      break;
    }
    countReceivedBytes(raw->size());
    auto sent = co_await sendDecoded(writer, rewriter, decoder.get(), *raw, deadline);
    if (!sent || !*sent) {
      if (!sent) {
        response.body.reset();
        context.addError(sent.error());
        const client::BodyCut cut = sent.error() == client::kBodyTimeout
                                        ? client::BodyCut::deadline
                                        : client::BodyCut::decoding;
        co_await cutShort(context, relay, cut, sent.error());
      }
      co_return;
    }
  }
  response.body.reset();
  co_await endRewritten(context, relay, rewriter, std::move(decoder));
}

}  // namespace

asio::awaitable<void> proxyCommonHandler(http::Context& context, const client::HttpClient& client,
                                         std::string target) {
  auto response = co_await sendOutbound(context, client, std::move(target), /*playlist=*/false);
  if (!response) {
    answerError(context, response);
    co_return;
  }
  co_await relayStreamed(context, Relay{client, *response});
}

asio::awaitable<void> proxyM3U8Handler(http::Context& context, const client::HttpClient& client,
                                       std::string target, std::string_view playlistPrefix) {
  const dns::Deadline deadline = std::chrono::steady_clock::now() + client.timeout();
  auto response = co_await sendOutbound(context, client, std::move(target), /*playlist=*/true);
  if (!response) {
    answerError(context, response);
    co_return;
  }
  const Relay relay{client, *response};
  // A part of a playlist (206) is passed as received, so that its Content-Range stays true.
  if (!isPlaylistContentType(response->headers.get("Content-Type")) || response->status == 206) {
    co_await relayStreamed(context, relay);
    co_return;
  }
  auto decoder = makeContentDecoder(contentCodings(response->headers));
  if (!decoder) {
    // Rewriting bytes in an encoding this service cannot decode would corrupt them: the playlist
    // passes as received, with its Content-Encoding.
    co_await relayStreamed(context, relay);
    co_return;
  }
  co_await relayRewritten(context, relay, std::move(*decoder), deadline, playlistPrefix);
}

}  // namespace waygate::proxy
