#include "search/search_handler.hpp"

#include <fmt/format.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <vector>

#include "base/unicode_space.hpp"
#include "base/wake_signal.hpp"
#include "http/json_writer.hpp"
#include "http/query_string.hpp"
#include "search/channel_fetch.hpp"
#include "shell/logger.hpp"

namespace waygate::search {
namespace asio = boost::asio;

namespace {

std::vector<std::string> splitChannels(std::string_view list) {
  std::vector<std::string> names;
  while (true) {
    auto comma = list.find(',');
    std::string_view name = trimUnicodeSpace(list.substr(0, comma));
    if (!name.empty()) {
      names.emplace_back(name);
    }
    if (comma == std::string_view::npos) {
      return names;
    }
    list.remove_prefix(comma + 1);
  }
}

void answer(http::ResponseWriter& writer, int status, std::string json) {
  json.push_back('\n');
  writer.writeHeader(status);
  writer.buffer(json);
}

void answerError(http::ResponseWriter& writer, std::string_view text) {
  answer(writer, 400, http::jsonObject("error", text));
}

// What every channel task of one search shares; it outlives them all.
struct SearchRun {
  const client::HttpClient& client;
  std::string_view previewBaseUrl;
  const std::string& keyword;
  bool pictures;
};

asio::awaitable<void> searchChannel(const SearchRun& run, std::string name, std::string& slot) {
  auto result = co_await fetchAndParseChannel(run.client, run.previewBaseUrl, name, run.keyword,
                                              run.pictures);
  if (result) {
    slot = std::move(*result);
  } else {
    logLine("频道 {} 搜索出错: {}", name, result.error());
  }
}

// Runs one task per channel on this worker's loop, all at once, and waits for the last one.
asio::awaitable<std::vector<std::string>> searchAll(const SearchRun& run,
                                                    const std::vector<std::string>& names) {
  auto executor = co_await asio::this_coro::executor;
  std::vector<std::string> results(names.size());
  std::size_t running = names.size();
  WakeSignal allDone(executor);
  for (std::size_t j = 0; j < names.size(); ++j) {
    asio::co_spawn(executor, searchChannel(run, names[j], results[j]),
                   [&](const std::exception_ptr&) {
                     if (--running == 0) {
                       allDone.notify();
                     }
                   });
  }
  co_await allDone.wait();
  co_return results;
}

std::string joined(const std::vector<std::string>& names) {
  return fmt::format("{}", fmt::join(names, ", "));
}

}  // namespace

asio::awaitable<void> HandleTgSearch(http::ResponseWriter& writer, http::Request& request,
                                     const client::HttpClient& client,
                                     std::string_view previewBaseUrl) {
  writer.header().set("Content-Type", "application/json; charset=utf-8");
  std::string keyword(trimUnicodeSpace(http::firstQueryValue(request.rawQuery, "keyword")));
  std::string channelList(
      trimUnicodeSpace(http::firstQueryValue(request.rawQuery, "channelUsername")));
  const bool pictures = http::firstQueryValue(request.rawQuery, "pic") == "true";
  if (keyword.empty() || channelList.empty()) {
    answerError(writer, "Missing 'keyword' or 'channelUsername' parameter");
    co_return;
  }
  std::vector<std::string> names = splitChannels(channelList);
  if (names.empty()) {
    answerError(writer, "No valid channel usernames provided in 'channelUsername' parameter");
    co_return;
  }
  logLine("开始搜索关键词 '{}'，频道: {}，pic={}", keyword, joined(names), pictures);

  const SearchRun run{client, previewBaseUrl, keyword, pictures};
  std::vector<std::string> results = co_await searchAll(run, names);

  std::size_t found = 0;
  http::JsonWriter json;
  json.beginObject().key("results").beginArray();
  for (const std::string& result : results) {
    found += !result.empty();
    json.string(result);
  }
  json.endArray().endObject();
  logLine("搜索完成，在 {} 个频道中找到结果", found);
  answer(writer, 200, json.take());
}

asio::awaitable<void> HandleTgSearchRoute(http::Context& context, const client::HttpClient& client,
                                          std::string_view previewBaseUrl) {
  co_await HandleTgSearch(context.writer(), context.request(), client, previewBaseUrl);
}

}  // namespace waygate::search
