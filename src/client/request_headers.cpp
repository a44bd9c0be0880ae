#include "client/request_headers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <boost/beast/core/detail/base64.hpp>

#include "shell/quoted_string.hpp"

namespace waygate::client {
namespace {

constexpr std::array<std::string_view, 5> kComputedHeaders = {
    "Host", "User-Agent", "Content-Length", "Transfer-Encoding", "Trailer"};

// Headers libcurl adds by itself unless the list names them.
constexpr std::array<std::string_view, 3> kCurlDefaults = {"Accept", "Expect", "Proxy-Connection"};

bool isTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isValidName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), isTokenChar);
}

bool isValidValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7f;
  });
}

bool isComputed(std::string_view name) {
  return std::any_of(
      kComputedHeaders.begin(), kComputedHeaders.end(),
      [&](std::string_view computed) { return http::equalsIgnoreCase(name, computed); });
}

std::string line(std::string_view name, std::string_view value) {
  return value.empty() ? fmt::format("{};", name) : fmt::format("{}: {}", name, value);
}

Status appendCallerHeaders(const http::HeaderMap& headers, std::vector<std::string>& lines) {
  for (const auto& entry : headers) {
    if (!isValidName(entry.name)) {
      return Error{fmt::format("invalid header field name {}", quoteString(entry.name))};
    }
    if (isComputed(entry.name)) {
      continue;
    }
    for (const std::string& value : entry.values) {
      if (!isValidValue(value)) {
        return Error{fmt::format("invalid header field value for {}", quoteString(entry.name))};
      }
      lines.push_back(line(entry.name, value));
    }
  }
  return success();
}

}  // namespace

bool addsGzip(std::string_view method, const http::HeaderMap& headers) {
  return headers.get("Accept-Encoding").empty() && headers.get("Range").empty() && method != "HEAD";
}

std::string basicAuthorization(std::string_view user, std::string_view password) {
  const std::string plain = fmt::format("{}:{}", user, password);
  std::string encoded(boost::beast::detail::base64::encoded_size(plain.size()), '\0');
  encoded.resize(boost::beast::detail::base64::encode(encoded.data(), plain.data(), plain.size()));
  return "Basic " + encoded;
}

Result<std::vector<std::string>> requestHeaderLines(const HeaderInput& input) {
  std::vector<std::string> lines;
  const std::vector<std::string>* agents = input.headers.values("User-Agent");
  std::string_view agent =
      agents && !agents->empty() ? std::string_view(agents->front()) : input.defaultUserAgent;
  if (!isValidValue(agent)) {
    return Error{fmt::format("invalid header field value for {}", quoteString("User-Agent"))};
  }
  if (!agent.empty()) {
    lines.push_back(line("User-Agent", agent));
  }
  if (auto ok = appendCallerHeaders(input.headers, lines); !ok) {
    return Error{ok.error()};
  }
  if (input.url.has_userinfo() && input.headers.get("Authorization").empty()) {
    lines.push_back(
        line("Authorization", basicAuthorization(input.url.user(), input.url.password())));
  }
  if (addsGzip(input.method, input.headers)) {
    lines.push_back(line("Accept-Encoding", "gzip"));
  }
  for (std::string_view name : kCurlDefaults) {
    if (!input.headers.contains(name)) {
      lines.push_back(fmt::format("{}:", name));
    }
  }
  return lines;
}

}  // namespace waygate::client
