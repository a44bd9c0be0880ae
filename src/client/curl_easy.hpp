// Owns one libcurl easy handle and everything its options point to (header lists, the error
// buffer), so that they live exactly as long as the handle's use. A handle taken from a pool goes
// back to it, reset, at the end.
#pragma once

#include <curl/curl.h>

#include <string>
#include <type_traits>
#include <vector>

#include "base/result.hpp"
#include "client/easy_handle_pool.hpp"

namespace waygate::client {

class CurlEasy {
 public:
  explicit CurlEasy(EasyHandlePool* pool = nullptr);
  ~CurlEasy();
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;

  CURL* get() const { return handle_; }

  // Sets an option; the first failure is kept for status(). Integers must be passed as long,
  // as libcurl reads them.
  template <typename T>
  void set(CURLoption option, T value) {
    static_assert(!std::is_same_v<T, int> && !std::is_same_v<T, bool>, "pass long values");
    remember(option, curl_easy_setopt(handle_, option, value));
  }
  // Sets a list option (headers, connect-to, resolve) from lines; nothing for no lines.
  void setList(CURLoption option, const std::vector<std::string>& lines);

  Status status() const;
  // The detailed text of the last failure, as libcurl wrote it.
  std::string errorText() const { return errors_; }
  long infoLong(CURLINFO info) const;

 private:
  void remember(CURLoption option, CURLcode code);

  EasyHandlePool* pool_;
  CURL* handle_;
  std::vector<curl_slist*> lists_;
  char errors_[CURL_ERROR_SIZE] = {};
  CURLcode firstError_ = CURLE_OK;
  int firstErrorOption_ = 0;
};

}  // namespace waygate::client
