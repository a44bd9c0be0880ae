// Assembles a response head from the header lines libcurl reports one by one: the status line,
// the fields (a folded continuation line joins the previous value), and the empty line that ends
// the head. Interim 1xx heads (100 Continue) are skipped; what follows the final head (trailers)
// is ignored.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/response_head.hpp"

namespace waygate::client {

class HeadParser {
 public:
  // Takes one line (with or without its CR LF); true once the final head is complete.
  bool line(std::string_view raw);
  bool complete() const { return complete_; }
  // The finished head; valid once complete().
  ResponseHead take();

 private:
  void statusLine(std::string_view line);
  void field(std::string_view line);

  bool complete_ = false;
  int status_ = 0;
  std::string statusText_;
  std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace waygate::client
