// Where a Redis server is and how to log in to it: redis://[user:password@]host[:port][/db].
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace waygate::redis {

struct RedisEndpoint {
  std::string host;  // a name or an IP literal (IPv6 without brackets)
  unsigned short port = 6379;
  std::string user;      // empty: AUTH with the password alone (or no AUTH)
  std::string password;  // empty: no AUTH
  unsigned database = 0;

  // Parses the URL. Errors say what is wrong without repeating the URL, which may hold a password.
  static Result<RedisEndpoint> parse(std::string_view url);

  // The URL for logs: the password, and a user's name, written as "***".
  std::string redacted() const;
};

}  // namespace waygate::redis
