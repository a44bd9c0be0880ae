/*
 * Collects facts while a head is parsed and judges them afterwards: acceptable and endsConnection
 * mean something only once the last field is noted, as a later one can change the verdict.
 */
#include "http/request_framing.hpp"

#include "base/http_token.hpp"

namespace waygate::http {

void RequestFraming::noteRequestLine(bool connect, unsigned version) {
  connect_ = connect;
  version_ = version;
}

void RequestFraming::noteField(std::string_view name, std::string_view value) {
  if (equalsIgnoreCase(name, "Host")) {
    ++hosts_;
    return;
  }
  if (!equalsIgnoreCase(name, "Transfer-Encoding")) {
    return;
  }
  // Set even for an empty value, which leaves codings_ at 0 and so fails acceptable().
  transferEncoding_ = true;
  everyListElement(value, [&](std::string_view coding) {
    if (!coding.empty()) {
      ++codings_;
      onlyChunked_ = onlyChunked_ && equalsIgnoreCase(coding, "chunked");
    }
    return true;
  });
}

bool RequestFraming::acceptable() const {
  // CONNECT names its host in the request-target.
  const bool hostRequired = version_ >= 11 && !connect_;
  if (hosts_ > 1 || (hosts_ == 0 && hostRequired)) {
    return false;
  }
  // "chunked" passes; "gzip, chunked" clears onlyChunked_, and "chunked, chunked" counts 2, also
  // when spread over two fields.
  return !transferEncoding_ || (codings_ == 1 && onlyChunked_);
}

bool RequestFraming::endsConnection() const {
  return version_ < 11 && transferEncoding_;
}

}  // namespace waygate::http
