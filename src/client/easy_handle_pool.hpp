// Spare libcurl easy handles of one worker loop. Taking a reset spare instead of a new handle
// spares each transfer the handle's own set-up: its many allocations and their initialisation.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <vector>

namespace waygate::client {

class EasyHandlePool {
 public:
  explicit EasyHandlePool(std::size_t capacity) : capacity_(capacity) {}
  ~EasyHandlePool() { clear(); }
  EasyHandlePool(const EasyHandlePool&) = delete;
  EasyHandlePool& operator=(const EasyHandlePool&) = delete;

  // A spare handle with default options, or a new one.
  CURL* take();
  // Takes back a handle that is in no multi handle; it is reset, or cleaned up when the pool is
  // full.
  void giveBack(CURL* handle);
  // Cleans up every spare handle.
  void clear();

 private:
  std::size_t capacity_;
  std::vector<CURL*> spare_;
};

}  // namespace waygate::client
