// What a client connection keeps from one request to the next: the request its parser fills. A
// request in the steady state takes its texts' storage from the last one's instead of the heap.
// Each text keeps at most kKeptCapacity bytes of storage, so that a rare huge request does not pin
// its buffers for the life of the connection.
#pragma once

#include <cstddef>
#include <string>

#include "http/request.hpp"

namespace waygate::http {

class RequestStorage {
 public:
  // Most targets are far shorter; an idle connection holds a few times this at the most.
  static constexpr std::size_t kKeptCapacity = std::size_t{4} * 1024;

  // The request, emptied as a new Request would be: nothing of the last one is left in it.
  Request& nextRequest();
  Request& request() { return request_; }

 private:
  Request request_;
};

}  // namespace waygate::http
