#include "http/request_storage.hpp"

#include <utility>

namespace waygate::http {
namespace {

// Empties `text`, keeping its storage unless it is past the bound. (Assigning an empty string
// would not do: libstdc++ keeps the storage of a string that a short one is moved into.)
void empty(std::string& text) {
  if (text.capacity() > RequestStorage::kKeptCapacity) {
    std::string().swap(text);
  } else {
    text.clear();
  }
}

// The texts whose storage is kept.
constexpr std::string Request::*kTexts[] = {
    &Request::method,   &Request::target, &Request::scheme,       &Request::path,
    &Request::rawQuery, &Request::host,   &Request::clientAddress};

}  // namespace

Request& RequestStorage::nextRequest() {
  // A new request, with the last one's texts emptied into it: nothing else of the last is left.
  Request next;
  for (auto text : kTexts) {
    empty(request_.*text);
    (next.*text).swap(request_.*text);
  }
  request_ = std::move(next);
  return request_;
}

}  // namespace waygate::http
