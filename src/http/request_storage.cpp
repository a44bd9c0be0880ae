#include "http/request_storage.hpp"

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

}  // namespace

Request& RequestStorage::nextRequest() {
  for (std::string* text : {&request_.method, &request_.target, &request_.scheme, &request_.path,
                            &request_.rawQuery, &request_.host, &request_.clientAddress}) {
    empty(*text);
  }
  request_.version = Request().version;
  request_.headers = HeaderMap();
  request_.body = nullptr;
  request_.hasBody = false;
  return request_;
}

}  // namespace waygate::http
