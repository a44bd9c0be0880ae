// One channel of a search: fetch its preview search page for the keyword and read it.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace waygate::search {

// The channel result string of `channel` for `keyword`, or the error text the search logs for it:
// 创建请求失败 / 请求失败 / HTTP请求失败 / 解析HTML失败 / not found / rate limited.
boost::asio::awaitable<Result<std::string>> fetchAndParseChannel(std::string channel,
                                                                 std::string keyword, bool pictures,
                                                                 std::string previewBaseUrl);

}  // namespace waygate::search
