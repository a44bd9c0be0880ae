/*
 * Builds a response head from header lines passed to line() one at a time. A status line starts
 * afresh, fields collect, and the blank line completes the head; take() then moves it out, while
 * later lines change nothing.
 */
#include "client/head_parser.hpp"

#include <algorithm>
#include <charconv>

#include "base/http_token.hpp"

namespace waygate::client {
bool HeadParser::line(std::string_view raw) {
  if (complete_) {
    return true;
  }
  while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r')) {
    raw.remove_suffix(1);
  }
  if (raw.starts_with("HTTP/")) {
    statusLine(raw);
  } else if (raw.empty()) {
    // After "100 Continue" the parser starts over and waits for the real status. 101 counts as
    // final, since no further HTTP head follows it.
    const bool interim = status_ >= 100 && status_ < 200 && status_ != 101;
    if (interim) {
      *this = HeadParser();
    } else {
      complete_ = status_ != 0;
    }
  } else {
    field(raw);
  }
  return complete_;
}

ResponseHead HeadParser::take() {
  ResponseHead head;
  head.status = status_;
  head.statusText = std::move(statusText_);
  for (auto& [name, value] : fields_) {
    head.headers.add(name, value);
  }
  fields_.clear();
  return head;
}

// "HTTP/1.1 200 OK": the text is everything after the version, the code its first three digits.
void HeadParser::statusLine(std::string_view line) {
  *this = HeadParser();
  const auto space = line.find(' ');
  if (space == std::string_view::npos) {
    return;
  }
  std::string_view text = line.substr(space + 1);
  // If only spaces are left, the search gives npos, and min() limits the cut to the text's length.
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  statusText_ = std::string(text);
  std::string_view code = std::string_view(statusText_).substr(0, 3);
  // "404 Not Found" gives 404. Without leading digits status_ stays 0, and the blank line does not
  // complete the head.
  std::from_chars(code.data(), code.data() + code.size(), status_);
}

void HeadParser::field(std::string_view line) {
  // A folded line continues the previous field: "a" followed by "  b" becomes "a b".
  if ((line.front() == ' ' || line.front() == '\t') && !fields_.empty()) {
    std::string& value = fields_.back().second;
    value += ' ';
    value += trimOptionalWhitespace(line);
    return;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    return;
  }
  fields_.emplace_back(std::string(trimOptionalWhitespace(line.substr(0, colon))),
                       std::string(trimOptionalWhitespace(line.substr(colon + 1))));
}

}  // namespace waygate::client
