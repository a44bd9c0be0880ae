// Forwarding one request to its target through the outbound client and relaying the answer.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>

#include "client/http_client.hpp"
#include "http/context.hpp"

namespace waygate::proxy {

// Relays status, headers (all values, no hop-by-hop ones), "no-store" and the CORS set, then
// streams the body as it arrives, at the pace the client reads it. Failures before the answer's
// head give 500 with the error object; a target that the client's egress policy refuses, at any
// hop, gives 403 with it. The client's deadline covers everything up to the answer's head; the
// body then flows for as long as it keeps moving, and is cut when the upstream sends nothing for
// that long. A body cut short closes the client connection and is logged.
boost::asio::awaitable<void> proxyCommonHandler(http::Context& context,
                                                const client::HttpClient& client,
                                                std::string target);

// As proxyCommonHandler, but an HLS playlist answer is decoded (gzip, deflate, br, zstd) and its
// relative entries resolved against the playlist's URL as it streams; it goes out chunked and
// unencoded, without the upstream's headers that describe its bytes, and is cut short once the
// client's time-out has passed since the request started, however fast both sides move. A part
// of a playlist (206), a playlist in an encoding that cannot be decoded, and every other answer
// are relayed exactly as received. With a `playlistPrefix`, every http(s) entry of a rewritten
// playlist is sent through it (PlaylistRewriter::routeEntriesThrough).
boost::asio::awaitable<void> proxyM3U8Handler(http::Context& context,
                                              const client::HttpClient& client, std::string target,
                                              std::string_view playlistPrefix);

}  // namespace waygate::proxy
