/*
 * Keeps up to capacity_ idle easy handles and hands out the one returned last.
 */
#include "client/easy_handle_pool.hpp"

namespace waygate::client {

CURL* EasyHandlePool::take() {
  if (spare_.empty()) {
    return curl_easy_init();
  }
  CURL* handle = spare_.back();
  spare_.pop_back();
  return handle;
}

void EasyHandlePool::giveBack(CURL* handle) {
  if (spare_.size() >= capacity_) {
    curl_easy_cleanup(handle);
    return;
  }
  // Reset before storing, so that no spare still points at the ended transfer's callbacks.
  curl_easy_reset(handle);
  spare_.push_back(handle);
}

void EasyHandlePool::clear() {
  for (CURL* handle : spare_) {
    curl_easy_cleanup(handle);
  }
  spare_.clear();
}

}  // namespace waygate::client
