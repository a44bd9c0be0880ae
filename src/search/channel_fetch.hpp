// One channel of a search: fetch its preview search page for the keyword and read it.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "client/http_client.hpp"
#include "search/channel_page.hpp"

namespace waygate::search {

// The page of `channel` for `keyword`, read; or the error text the search logs for it:
// 创建请求失败 / 请求失败 / HTTP请求失败 / 解析HTML失败 / not found / rate limited.
// The page comes from `previewBaseUrl` ("https://host") through `client`.
boost::asio::awaitable<Result<ChannelPage>> fetchChannelPage(const client::HttpClient& client,
                                                             std::string_view previewBaseUrl,
                                                             std::string channel,
                                                             std::string keyword);

}  // namespace waygate::search
