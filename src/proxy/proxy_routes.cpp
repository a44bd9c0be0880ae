#include "proxy/proxy_routes.hpp"

#include "http/json_writer.hpp"
#include "proxy/entry_page.hpp"
#include "proxy/forwarding.hpp"
#include "proxy/header_policy.hpp"
#include "proxy/target_decoding.hpp"

namespace waygate::proxy {
namespace {

// For a handler whose answer is complete when it returns.
boost::asio::awaitable<void> answered() {
  co_return;
}

}  // namespace

boost::asio::awaitable<void> HandleProxy(http::Context& context) {
  context.setHeader("Content-Type", "text/html; charset=utf-8");
  context.renderText(200, kEntryPageHtml);
  co_return;
}

boost::asio::awaitable<void> HandleProxyRequest(http::Context& context,
                                                const client::HttpClient& client,
                                                std::string_view playlistPrefix) {
  // Not a coroutine itself: the forwarding handler's coroutine is the one the session awaits.
  auto decoded = decodeProxyTarget(context.param("proxyPath"), context.request().rawQuery);
  if (!decoded) {
    context.renderJson(400, http::jsonObject("error", decoded.error()));
    return answered();
  }
  ProxyTarget target = splitPlaylistPrefix(std::move(*decoded));
  target.url = restoreSchemeSlashes(std::move(target.url));
  if (target.playlist) {
    return proxyM3U8Handler(context, client, std::move(target.url), playlistPrefix);
  }
  return proxyCommonHandler(context, client, std::move(target.url));
}

boost::asio::awaitable<void> HandleProxyPreflight(http::Context& context) {
  HeaderMap& headers = context.writer().header();
  setCorsHeaders(headers);
  const std::string_view requested =
      context.request().headers.get("Access-Control-Request-Headers");
  headers.set("Access-Control-Allow-Headers", requested.empty() ? "*" : requested);
  headers.set("Access-Control-Max-Age", "86400");
  context.writer().writeHeader(204);
  co_return;
}

}  // namespace waygate::proxy
