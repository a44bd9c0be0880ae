/*
 * Builds the page's URL, sends the request, checks the status, reads the body and hands it to the
 * page parser. The first step that fails ends the coroutine with a text whose prefix tells which
 * step it was.
 */
#include "search/channel_fetch.hpp"

#include <fmt/format.h>

#include "base/quoted_string.hpp"
#include "client/request_url.hpp"
#include "search/channel_page_parser.hpp"
#include "search/channel_page_url.hpp"
#include "search/page_refusal.hpp"

namespace waygate::search {
namespace {

// A preview search page is a few hundred KiB; anything far larger is not one.
constexpr std::size_t kPageCap = std::size_t{32} * 1024 * 1024;

}  // namespace

// The client and the base URL are only referred to, so both must outlive the coroutine; channel is
// a copy because it is needed again after the waits.
boost::asio::awaitable<Result<ChannelPage>> fetchChannelPage(const client::HttpClient& client,
                                                             std::string_view previewBaseUrl,
                                                             std::string channel,
                                                             std::string keyword) {
  client::UpstreamRequest request;
  request.url = channelPageUrl(previewBaseUrl, channel, keyword);
  // Parsed only as a check, so that a bad base URL is reported as such and nothing is sent.
  if (auto parsed = client::parseUrl(request.url); !parsed) {
    co_return Error{
        fmt::format("创建请求失败: parse {}: {}", quoteString(request.url), parsed.error())};
  }
  request.headers.set("User-Agent", kPreviewUserAgent);

  auto response = co_await client.send(std::move(request));
  if (!response) {
    co_return Error{fmt::format("请求失败: {}", response.error())};
  }
  if (response->status != 200) {
    // The code lets a caller tell a 429 from other statuses without reading the text; for those it
    // stays empty.
    const std::error_code refusal =
        response->status == 429 ? PageRefusal::rateLimited : std::error_code();
    co_return Error{fmt::format("HTTP请求失败: {} {}", response->status, response->statusText),
                    refusal};
  }
  auto page = co_await response->body->readAll(kPageCap);
  if (!page) {
    co_return Error{fmt::format("解析HTML失败: {}", page.error())};
  }
  co_return readChannelPage(*page, channel);
}

}  // namespace waygate::search
