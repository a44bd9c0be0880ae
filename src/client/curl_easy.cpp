/*
 * Wraps a libcurl easy handle, pooled or its own, for one use. Option failures are not reported
 * where they happen: the first is remembered, and status() tells of it once all options are set.
 */
#include "client/curl_easy.hpp"

#include <fmt/format.h>

namespace waygate::client {

CurlEasy::CurlEasy(EasyHandlePool* pool)
    : pool_(pool), handle_(pool != nullptr ? pool->take() : curl_easy_init()) {
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errors_);
}

// The handle lets go of the lists before they are freed.
CurlEasy::~CurlEasy() {
  if (pool_ != nullptr) {
    pool_->giveBack(handle_);
  } else {
    curl_easy_cleanup(handle_);
  }
  for (curl_slist* list : lists_) {
    curl_slist_free_all(list);
  }
}

void CurlEasy::setList(CURLoption option, const std::vector<std::string>& lines) {
  if (lines.empty()) {
    return;
  }
  curl_slist* list = nullptr;
  for (const std::string& line : lines) {
    list = curl_slist_append(list, line.c_str());
  }
  // libcurl keeps only the pointer to the list, so it is stored here until the destructor has let
  // go of the handle.
  lists_.push_back(list);
  set(option, list);
}

Status CurlEasy::status() const {
  if (firstError_ == CURLE_OK) {
    return success();
  }
  return Error{
      fmt::format("curl option {}: {}", firstErrorOption_, curl_easy_strerror(firstError_))};
}

long CurlEasy::infoLong(CURLINFO info) const {
  long value = 0;
  curl_easy_getinfo(handle_, info, &value);
  return value;
}

void CurlEasy::remember(CURLoption option, CURLcode code) {
  // Later failures don't replace the first, so the option number and the code in status() belong
  // together.
  if (code != CURLE_OK && firstError_ == CURLE_OK) {
    firstError_ = code;
    firstErrorOption_ = static_cast<int>(option);
  }
}

}  // namespace waygate::client
