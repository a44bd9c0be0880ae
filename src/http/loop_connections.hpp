// The client connections served on one worker loop: the queues of their time limits, one timer
// per length and loop. Used on its loop's thread only; the loop must not run any more when it is
// destroyed.
#pragma once

#include <boost/asio/any_io_executor.hpp>

#include "base/timeout_queue.hpp"
#include "http/server_options.hpp"

namespace waygate::http {

class LoopConnections {
 public:
  LoopConnections(const boost::asio::any_io_executor& executor, const ServerOptions& options);
  LoopConnections(const LoopConnections&) = delete;
  LoopConnections& operator=(const LoopConnections&) = delete;

  TimeoutQueue& idleQueue() { return idle_; }
  TimeoutQueue& headQueue() { return head_; }
  TimeoutQueue& writeQueue() { return write_; }

 private:
  TimeoutQueue idle_;
  TimeoutQueue head_;
  TimeoutQueue write_;
};

}  // namespace waygate::http
