// GET /?keyword=...&channelUsername=a,b&pic=true: searches every named channel at once and
// answers {"results":[...]} with one channel result string per name, in request order.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string>

#include "http/context.hpp"

namespace waygate::search {

boost::asio::awaitable<void> HandleTgSearch(http::ResponseWriter& writer, http::Request& request,
                                            std::string previewBaseUrl);

// The route's adapter: the context's writer and request, as they are.
boost::asio::awaitable<void> HandleTgSearchRoute(http::Context& context,
                                                 std::string previewBaseUrl);

}  // namespace waygate::search
