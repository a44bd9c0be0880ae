#include "redis/redis_endpoint.hpp"

#include <fmt/format.h>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <charconv>

namespace waygate::redis {
namespace urls = boost::urls;

namespace {

constexpr unsigned kMaxDatabase = 1U << 20;

// An empty path or "/" means database 0. Otherwise all that follows the slash must be digits: "/3"
// gives 3, while "/3x", "/3/" and "/-1" are refused, as is a number too large for unsigned.
Result<unsigned> databaseOf(std::string_view path) {
  if (path.empty() || path == "/") {
    return 0U;
  }
  // parse has found a host by now, so a path that is not empty starts with a slash.
  path.remove_prefix(1);
  unsigned database = 0;
  auto [end, ec] = std::from_chars(path.data(), path.data() + path.size(), database);
  if (ec != std::errc() || end != path.data() + path.size() || database > kMaxDatabase) {
    return Error{"the path must be a database number, like /0"};
  }
  return database;
}

}  // namespace

Result<RedisEndpoint> RedisEndpoint::parse(std::string_view text) {
  auto parsed = urls::parse_absolute_uri(text);
  if (!parsed) {
    return Error{"not a URL of the form redis://[user:password@]host[:port][/db]"};
  }
  const urls::url_view& url = *parsed;
  if (!boost::iequals(url.scheme(), "redis")) {
    return Error{"the scheme must be redis://"};
  }
  if (url.has_query() || url.has_fragment()) {
    return Error{"a query or fragment is not understood"};
  }
  RedisEndpoint endpoint;
  // host() would keep the brackets of an IPv6 literal; the endpoint holds "::1", not "[::1]".
  endpoint.host = url.host_type() == urls::host_type::ipv6 ? std::string(url.encoded_host_address())
                                                           : url.host();
  if (endpoint.host.empty()) {
    return Error{"the URL names no host"};
  }
  if (url.has_port()) {
    const std::string_view port = url.port();
    // Wider than a port, so that 65536 is read whole and refused by the range check instead of
    // wrapping to 0.
    unsigned number = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (ec != std::errc() || end != port.data() + port.size() || number == 0 || number > 65535) {
      return Error{"the port must be a number from 1 to 65535"};
    }
    endpoint.port = static_cast<unsigned short>(number);
  }
  if (url.has_userinfo()) {
    endpoint.user = url.user();
    endpoint.password = url.password();
  }
  // An empty password means no log-in, so the name in "bob@host" would go unused without a word.
  // ":secret@host" passes: a password needs no user.
  if (!endpoint.user.empty() && endpoint.password.empty()) {
    return Error{"a user needs a password"};
  }
  auto database = databaseOf(url.encoded_path());
  if (!database) {
    return Error{database.error()};
  }
  endpoint.database = *database;
  return endpoint;
}

std::string RedisEndpoint::redacted() const {
  std::string credentials;
  if (!password.empty()) {
    credentials = user.empty() ? ":***@" : "***:***@";
  }
  const bool ipv6 = host.find(':') != std::string::npos;
  return fmt::format("redis://{}{}{}{}:{}/{}", credentials, ipv6 ? "[" : "", host, ipv6 ? "]" : "",
                     port, database);
}

}  // namespace waygate::redis
