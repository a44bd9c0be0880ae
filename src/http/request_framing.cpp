/*
 * Judges a parsed head without changing it. acceptableFraming decides whether the request may be
 * served at all, and framingEndsConnection whether the connection must close after an answer to
 * one that may.
 */
#include "http/request_framing.hpp"

#include "base/http_token.hpp"

namespace waygate::http {
namespace {

bool isField(const RequestHead::value_type& field, std::string_view name) {
  const auto fieldName = field.name_string();
  return equalsIgnoreCase(std::string_view(fieldName.data(), fieldName.size()), name);
}

// Every coding of every "Transfer-Encoding" field, in order, is one "chunked" alone.
bool chunkedOnly(const RequestHead& head) {
  // The count runs across fields, so "gzip, chunked" and two fields of "chunked" each give 2 and
  // fail. Empty elements are not counted; a field with nothing else gives 0 and fails too.
  std::size_t codings = 0;
  bool chunked = true;
  for (const auto& field : head) {
    if (!isField(field, "Transfer-Encoding")) {
      continue;
    }
    const auto value = field.value();
    everyListElement(std::string_view(value.data(), value.size()), [&](std::string_view coding) {
      if (!coding.empty()) {
        ++codings;
        chunked = chunked && equalsIgnoreCase(coding, "chunked");
      }
      return true;
    });
  }
  return codings == 1 && chunked;
}

bool hasTransferEncoding(const RequestHead& head) {
  return head.find(boost::beast::http::field::transfer_encoding) != head.end();
}

}  // namespace

bool acceptableFraming(const RequestHead& head) {
  std::size_t hosts = 0;
  for (const auto& field : head) {
    if (isField(field, "Host")) {
      ++hosts;
    }
  }
  // CONNECT names its host in the request-target.
  const bool hostRequired =
      head.version() >= 11 && head.method() != boost::beast::http::verb::connect;
  // Two "Host" fields fail in any version, since they could name different hosts. None fails only
  // where one is required.
  if (hosts > 1 || (hosts == 0 && hostRequired)) {
    return false;
  }
  return !hasTransferEncoding(head) || chunkedOnly(head);
}

bool framingEndsConnection(const RequestHead& head) {
  // Only versions below 11 are caught here, such as 10 for HTTP/1.0.
  return head.version() < 11 && hasTransferEncoding(head);
}

}  // namespace waygate::http
