#include "http/request_storage.hpp"

#include <utility>

#include "base/kept_storage.hpp"

namespace waygate::http {
namespace {

// The texts whose storage is kept.
constexpr std::string Request::*kTexts[] = {
    &Request::method,   &Request::target, &Request::scheme,       &Request::path,
    &Request::rawQuery, &Request::host,   &Request::clientAddress};

}  // namespace

Request& RequestStorage::nextRequest() {
  // A new request, with the last one's texts emptied into it: nothing else of the last is left.
  Request next;
  for (auto text : kTexts) {
    clearKeeping(request_.*text, kKeptCapacity);
    (next.*text).swap(request_.*text);
  }
  request_ = std::move(next);
  return request_;
}

}  // namespace waygate::http
