// The web proxy's routes: the entry page, forwarding to the URL written into the path, and the
// answer to a browser's CORS preflight for it.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string_view>

#include "client/http_client.hpp"
#include "http/context.hpp"

namespace waygate::proxy {

// GET /api/proxy: the entry page.
boost::asio::awaitable<void> HandleProxy(http::Context& context);

// GET (and HEAD) /api/proxy/*proxyPath: decodes the target (once more than the router did),
// re-attaches the query string, and forwards it with the request's method: "m3u8/" + URL to the
// playlist handler (which sends the entries of a rewritten playlist through `playlistPrefix` when
// it is set), anything else as it is.
boost::asio::awaitable<void> HandleProxyRequest(http::Context& context,
                                                const client::HttpClient& client,
                                                std::string_view playlistPrefix);

// OPTIONS /api/proxy/*proxyPath: 204 with the CORS set the forwarded answers carry, the headers
// the browser asks for (Access-Control-Request-Headers, else "*") and a day for the browser to
// keep it. Nothing goes upstream.
boost::asio::awaitable<void> HandleProxyPreflight(http::Context& context);

}  // namespace waygate::proxy
