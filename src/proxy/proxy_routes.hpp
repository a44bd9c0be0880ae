// The web proxy's two routes: the entry page, and forwarding to the URL written into the path.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string_view>

#include "client/http_client.hpp"
#include "http/context.hpp"

namespace waygate::proxy {

// GET /api/proxy: the entry page.
boost::asio::awaitable<void> HandleProxy(http::Context& context);

// GET /api/proxy/*proxyPath: decodes the target (once more than the router did), re-attaches the
// query string, and forwards it: "m3u8/" + URL to the playlist handler (which sends the entries
// of a rewritten playlist through `playlistPrefix` when it is set), anything else as it is.
boost::asio::awaitable<void> HandleProxyRequest(http::Context& context,
                                                const client::HttpClient& client,
                                                std::string_view playlistPrefix);

}  // namespace waygate::proxy
