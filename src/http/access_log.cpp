#include "http/access_log.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>

#include "base/quoted_string.hpp"
#include "base/time_format.hpp"

namespace waygate::http {
namespace {

constexpr std::string_view kReset = "\x1b[0m";

std::string_view statusColour(int status) {
  if (status >= 200 && status < 300) {
    return "\x1b[97;42m";
  }
  if (status >= 400 && status < 500) {
    return "\x1b[90;43m";
  }
  if ((status >= 100 && status < 200) || (status >= 300 && status < 400)) {
    return "\x1b[90;47m";
  }
  return "\x1b[97;41m";
}

std::string_view methodColour(std::string_view method) {
  if (method == "GET")
    return "\x1b[97;44m";
  if (method == "POST")
    return "\x1b[97;46m";
  if (method == "PUT")
    return "\x1b[90;43m";
  if (method == "DELETE")
    return "\x1b[97;41m";
  if (method == "PATCH")
    return "\x1b[97;42m";
  if (method == "HEAD")
    return "\x1b[97;45m";
  if (method == "OPTIONS")
    return "\x1b[90;47m";
  return kReset;
}

// Appends the fraction digits of v / 10^precision with trailing zeros dropped (and no point when
// all are zero); returns the integer part.
uint64_t appendFraction(std::string& reversed, uint64_t v, int precision) {
  bool print = false;
  for (int i = 0; i < precision; ++i) {
    auto digit = static_cast<char>(v % 10);
    print = print || digit != 0;
    if (print) {
      reversed.push_back(static_cast<char>('0' + digit));
    }
    v /= 10;
  }
  if (print) {
    reversed.push_back('.');
  }
  return v;
}

void appendInteger(std::string& reversed, uint64_t v) {
  do {
    reversed.push_back(static_cast<char>('0' + v % 10));
    v /= 10;
  } while (v > 0);
}

// Display width: code points, not bytes ("µ" is one column).
size_t columns(std::string_view text) {
  size_t n = 0;
  for (char c : text) {
    n += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
  }
  return n;
}

std::string padLeft(std::string_view text, size_t width) {
  size_t w = columns(text);
  return std::string(w < width ? width - w : 0, ' ') + std::string(text);
}

}  // namespace

std::string formatLatency(std::chrono::nanoseconds latency) {
  using namespace std::chrono;
  if (latency > minutes(1)) {
    latency = duration_cast<seconds>(latency);
  }
  bool negative = latency.count() < 0;
  auto u = static_cast<uint64_t>(negative ? -latency.count() : latency.count());
  if (u == 0) {
    return "0s";
  }
  std::string reversed;  // built from the end, as the digits come
  if (u < 1'000'000'000) {
    int precision = 0;
    if (u < 1'000) {
      reversed = "sn";
    } else if (u < 1'000'000) {
      reversed = "s\xb5\xc2";  // "µs" reversed byte-wise
      precision = 3;
    } else {
      reversed = "sm";
      precision = 6;
    }
    appendInteger(reversed, appendFraction(reversed, u, precision));
  } else {
    reversed = "s";
    u = appendFraction(reversed, u, 9);
    appendInteger(reversed, u % 60);
    u /= 60;
    if (u > 0) {
      reversed.push_back('m');
      appendInteger(reversed, u % 60);
      u /= 60;
      if (u > 0) {
        reversed.push_back('h');
        appendInteger(reversed, u);
      }
    }
  }
  if (negative) {
    reversed.push_back('-');
  }
  return {reversed.rbegin(), reversed.rend()};
}

std::string formatAccessLogLine(const AccessLogEntry& e, bool colours) {
  std::string path(e.path);
  if (!e.rawQuery.empty()) {
    path += '?';
    path += e.rawQuery;
  }
  std::string method(e.method);
  if (columns(method) < 7) {
    method.append(7 - columns(method), ' ');
  }
  std::string line = fmt::format(
      "[WAYGATE] {} |{} {:3} {}| {} | {} |{} {} {} {}\n", accessLogTimestamp(e.completedAt),
      colours ? statusColour(e.status) : "", e.status, colours ? kReset : "",
      padLeft(formatLatency(e.latency), 13), padLeft(e.clientAddress, 15),
      colours ? methodColour(e.method) : "", method, colours ? kReset : "", quoteString(path));
  if (e.errors != nullptr) {
    int number = 1;
    for (const std::string& error : *e.errors) {
      line += fmt::format("Error #{:02}: {}\n", number++, escapeControls(error));
    }
  }
  return line;
}

bool accessLogColours() {
  const char* term = std::getenv("TERM");  // NOLINT(concurrency-mt-unsafe): read at start-up
  return isatty(STDOUT_FILENO) == 1 && !(term != nullptr && std::string_view(term) == "dumb");
}

}  // namespace waygate::http
