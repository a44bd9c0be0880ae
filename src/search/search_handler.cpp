#include "search/search_handler.hpp"

#include <fmt/format.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <unordered_map>
#include <vector>

#include "base/exception_text.hpp"
#include "base/logger.hpp"
#include "base/unicode_space.hpp"
#include "base/wake_signal.hpp"
#include "http/json_writer.hpp"
#include "http/query_string.hpp"
#include "search/channel_page_parser.hpp"
#include "search/page_refusal.hpp"
#include "search/search_metrics.hpp"

namespace waygate::search {
namespace asio = boost::asio;

namespace {

// One search must not fan out to thousands of page fetches (nor get the service's address banned
// by the preview host): past either limit it is refused before anything is fetched.
constexpr std::size_t kMaxChannels = 100;  // distinct names
constexpr std::size_t kMaxKeywordBytes = 512;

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

// A requested name and the positions of the answer it fills.
struct Channel {
  std::string name;
  std::vector<std::size_t> positions;
};

// The distinct names in order of first appearance, each with every position it was given at.
std::vector<Channel> distinctChannels(const std::vector<std::string>& names) {
  std::vector<Channel> channels;
  std::unordered_map<std::string_view, std::size_t> index;
  for (std::size_t position = 0; position < names.size(); ++position) {
    auto [found, added] = index.try_emplace(names[position], channels.size());
    if (added) {
      channels.push_back(Channel{names[position], {}});
    }
    channels[found->second].positions.push_back(position);
  }
  return channels;
}

// What every channel task of one search shares; it outlives them all.
struct SearchRun {
  ChannelPages& pages;
  const std::string& keyword;
  bool pictures;
  std::vector<std::string>& results;
};

void logFailure(const Channel& channel, std::string_view error) {
  for (std::size_t i = 0; i < channel.positions.size(); ++i) {
    logLine("频道 {} 搜索出错: {}", channel.name, error);
  }
}

ChannelOutcome failureOutcome(const std::error_code& code) {
  if (code == PageRefusal::notFound) {
    return ChannelOutcome::notFound;
  }
  if (code == PageRefusal::rateLimited) {
    return ChannelOutcome::rateLimited;
  }
  return ChannelOutcome::error;
}

// One page per distinct name; each position of the name gets its own result string and log
// line, as if it had been searched alone.
asio::awaitable<void> searchChannel(const SearchRun& run, const Channel& channel) {
  auto page = co_await run.pages.get(channel.name, run.keyword);
  if (!page) {
    logFailure(channel, page.error());
    countChannelOutcome(failureOutcome(page.errorCode()), channel.positions.size());
    co_return;
  }
  countChannelOutcome((*page)->entries.empty() ? ChannelOutcome::empty : ChannelOutcome::found,
                      channel.positions.size());
  for (std::size_t position : channel.positions) {
    run.results[position] = channelResult(**page, channel.name, run.keyword, run.pictures);
  }
}

// Runs one task per distinct channel on this worker's loop, all at once, and waits for the last
// one. A task that throws fails its channel like any error; a task may end before the wait
// begins, which the signal keeps.
asio::awaitable<std::vector<std::string>> searchAll(ChannelPages& pages, const std::string& keyword,
                                                    bool pictures, std::size_t positions,
                                                    const std::vector<Channel>& channels) {
  auto executor = co_await asio::this_coro::executor;
  std::vector<std::string> results(positions);
  const SearchRun run{pages, keyword, pictures, results};
  std::size_t running = channels.size();
  WakeSignal allDone(executor);
  for (const Channel& channel : channels) {
    asio::co_spawn(executor, searchChannel(run, channel), [&](const std::exception_ptr& failure) {
      if (failure) {
        for (std::size_t position : channel.positions) {
          results[position].clear();
        }
        logFailure(channel, exceptionText(failure));
        countChannelOutcome(ChannelOutcome::error, channel.positions.size());
      }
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
                                     ChannelPages& pages) {
  writer.header().set("Content-Type", "application/json; charset=utf-8");
  std::string keyword(trimUnicodeSpace(http::firstQueryValue(request.rawQuery, "keyword")));
  std::string channelList(
      trimUnicodeSpace(http::firstQueryValue(request.rawQuery, "channelUsername")));
  const bool pictures = http::firstQueryValue(request.rawQuery, "pic") == "true";
  if (keyword.empty() || channelList.empty()) {
    answerError(writer, "Missing 'keyword' or 'channelUsername' parameter");
    co_return;
  }
  if (keyword.size() > kMaxKeywordBytes) {
    answerError(writer, fmt::format("'keyword' is longer than {} bytes", kMaxKeywordBytes));
    co_return;
  }
  std::vector<std::string> names = splitChannels(channelList);
  if (names.empty()) {
    answerError(writer, "No valid channel usernames provided in 'channelUsername' parameter");
    co_return;
  }
  const std::vector<Channel> channels = distinctChannels(names);
  if (channels.size() > kMaxChannels) {
    answerError(writer, fmt::format("'channelUsername' names more than {} distinct channels",
                                    kMaxChannels));
    co_return;
  }
  logLine("开始搜索关键词 '{}'，频道: {}，pic={}", keyword, joined(names), pictures);

  std::vector<std::string> results =
      co_await searchAll(pages, keyword, pictures, names.size(), channels);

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

asio::awaitable<void> HandleTgSearchRoute(http::Context& context, ChannelPages& pages) {
  co_await HandleTgSearch(context.writer(), context.request(), pages);
}

}  // namespace waygate::search
