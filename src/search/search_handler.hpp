// GET /?keyword=...&channelUsername=a,b&pic=true: searches every named channel at once and
// answers {"results":[...]} with one channel result string per name, in request order.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "http/context.hpp"
#include "search/channel_pages.hpp"

namespace waygate::search {

// Channel pages come from `pages`; a name given several times is asked for once.
boost::asio::awaitable<void> HandleTgSearch(http::ResponseWriter& writer, http::Request& request,
                                            ChannelPages& pages);

// The route's adapter: the context's writer and request, as they are.
boost::asio::awaitable<void> HandleTgSearchRoute(http::Context& context, ChannelPages& pages);

}  // namespace waygate::search
