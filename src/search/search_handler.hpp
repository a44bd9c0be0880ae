// GET /?keyword=...&channelUsername=a,b&pic=true: searches every named channel at once and
// answers {"results":[...]} with one channel result string per name, in request order.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string_view>

#include "client/http_client.hpp"
#include "http/context.hpp"

namespace waygate::search {

// Channel pages are fetched with `client` from `previewBaseUrl` ("https://host").
boost::asio::awaitable<void> HandleTgSearch(http::ResponseWriter& writer, http::Request& request,
                                            const client::HttpClient& client,
                                            std::string_view previewBaseUrl);

// The route's adapter: the context's writer and request, as they are.
boost::asio::awaitable<void> HandleTgSearchRoute(http::Context& context,
                                                 const client::HttpClient& client,
                                                 std::string_view previewBaseUrl);

}  // namespace waygate::search
