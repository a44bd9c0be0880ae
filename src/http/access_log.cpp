#include "http/access_log.hpp"

#include <fmt/compile.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <iterator>

#include "base/quoted_string.hpp"
#include "base/time_format.hpp"

namespace waygate::http {
namespace {

constexpr std::string_view kReset = "\x1b[0m";

// A status outside 100 to 499, so 5xx but also 0, gets the last colour.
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

// Display width: code points, not bytes ("µ" is one column).
size_t columns(std::string_view text) {
  size_t n = 0;
  for (char c : text) {
    // UTF-8 continuation bytes look like 10xxxxxx; every other byte counts as the start of a code
    // point.
    n += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
  }
  return n;
}

// Characters written from the end, as the digits of a number come; no heap.
class Reversed {
 public:
  // Unchecked: what is written must fit the 48 bytes of data_.
  void push_back(char c) { data_[size_++] = c; }
  void append(std::string_view text) {
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
      push_back(*it);
    }
  }
  // Display width (the order of the bytes does not change it).
  std::size_t columns() const { return http::columns({data_.data(), size_}); }
  void appendTo(std::string& out) const {
    for (std::size_t i = size_; i > 0; --i) {
      out.push_back(data_[i - 1]);
    }
  }

 private:
  // The longest duration: 2562047h47m16s (and a sign), well within.
  std::array<char, 48> data_{};
  std::size_t size_ = 0;
};

// Adds the fraction digits of v / 10^precision with trailing zeros dropped (and no point when all
// are zero); returns the integer part.
uint64_t appendFraction(Reversed& reversed, uint64_t v, int precision) {
  bool print = false;
  for (int i = 0; i < precision; ++i) {
    auto digit = static_cast<char>(v % 10);
    // Zeros are skipped until the first nonzero digit from the right. With v = 1500000 and
    // precision 6, five zeros are dropped, "5" and the point are written and 1 is returned, which
    // reads "1.5" in the end.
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

void appendInteger(Reversed& reversed, uint64_t v) {
  // Runs at least once, so that zero is written as "0", as in "1m0s".
  do {
    reversed.push_back(static_cast<char>('0' + v % 10));
    v /= 10;
  } while (v > 0);
}

Reversed latencyText(std::chrono::nanoseconds latency) {
  using namespace std::chrono;
  if (latency > minutes(1)) {
    latency = duration_cast<seconds>(latency);
  }
  bool negative = latency.count() < 0;
  auto u = static_cast<uint64_t>(negative ? -latency.count() : latency.count());
  Reversed reversed;
  if (u == 0) {
    reversed.append("0s");
    return reversed;
  }
  if (u < 1'000'000'000) {
    int precision = 0;
    if (u < 1'000) {
      reversed.append("ns");
    } else if (u < 1'000'000) {
      reversed.append("\xc2\xb5s");  // "µs"
      precision = 3;
    } else {
      reversed.append("ms");
      precision = 6;
    }
    // The argument is evaluated first, so the fraction is in the buffer before the integer part.
    // For "ns" the precision is 0 and u comes back unchanged.
    appendInteger(reversed, appendFraction(reversed, u, precision));
  } else {
    reversed.push_back('s');
    u = appendFraction(reversed, u, 9);
    // Seconds, minutes and hours are split off from the lowest: 3723 s gives 3, then 62 % 60 = 2,
    // then 1, read as "1h2m3s".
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
  return reversed;
}

// A text wider than its column is not cut; it pushes the rest of the line right.
void appendSpaces(std::string& out, size_t shown, size_t width) {
  if (shown < width) {
    out.append(width - shown, ' ');
  }
}

// The request's path, and its query after "?", quoted as one text.
void appendTarget(std::string& out, const AccessLogEntry& e) {
  if (e.rawQuery.empty()) {
    appendQuoted(out, e.path);
    return;
  }
  thread_local std::string target;  // keeps its capacity: no allocation per line
  target.assign(e.path);
  target += '?';
  target += e.rawQuery;
  appendQuoted(out, target);
}

}  // namespace

std::string formatLatency(std::chrono::nanoseconds latency) {
  std::string text;
  latencyText(latency).appendTo(text);
  return text;
}

void appendAccessLogLine(std::string& out, const AccessLogEntry& e, bool colours) {
  const auto into = std::back_inserter(out);
  fmt::format_to(into, FMT_COMPILE("[WAYGATE] {} |{} {:3} {}| "), accessLogTimestamp(e.completedAt),
                 colours ? statusColour(e.status) : "", e.status, colours ? kReset : "");
  const Reversed latency = latencyText(e.latency);
  appendSpaces(out, latency.columns(), 13);
  latency.appendTo(out);
  out += " | ";
  appendSpaces(out, columns(e.clientAddress), 15);
  out += e.clientAddress;
  out += " |";
  out += colours ? methodColour(e.method) : "";
  out += ' ';
  out += e.method;
  appendSpaces(out, columns(e.method), 7);
  out += ' ';
  out += colours ? kReset : "";
  out += ' ';
  appendTarget(out, e);
  out += '\n';
  if (e.errors != nullptr) {
    int number = 1;
    for (const std::string& error : *e.errors) {
      fmt::format_to(into, FMT_COMPILE("Error #{:02}: "), number++);
      appendEscapedControls(out, error);
      out += '\n';
    }
  }
}

std::string formatAccessLogLine(const AccessLogEntry& e, bool colours) {
  std::string line;
  appendAccessLogLine(line, e, colours);
  return line;
}

bool accessLogColours() {
  // An unset TERM does not turn colours off.
  const char* term = std::getenv("TERM");  // NOLINT(concurrency-mt-unsafe): read at start-up
  return isatty(STDOUT_FILENO) == 1 && !(term != nullptr && std::string_view(term) == "dumb");
}

}  // namespace waygate::http
