// The client connections served on one worker loop: the queues of their time limits (one timer
// per length and loop), the list the server walks when it stops, and the loop's access log. Used on
// its loop's thread only; the loop must not run any more when it is destroyed.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/intrusive/list.hpp>

#include "base/timeout_queue.hpp"
#include "http/client_connection.hpp"
#include "http/loop_access_log.hpp"
#include "http/server_options.hpp"

namespace waygate::http {

class LoopConnections {
 public:
  LoopConnections(const boost::asio::any_io_executor& executor, const ServerOptions& options);
  ~LoopConnections();
  LoopConnections(const LoopConnections&) = delete;
  LoopConnections& operator=(const LoopConnections&) = delete;

  TimeoutQueue& idleQueue() { return idle_; }
  TimeoutQueue& headQueue() { return head_; }
  TimeoutQueue& writeQueue() { return write_; }
  TimeoutQueue& lingerQueue() { return linger_; }
  LoopAccessLog& accessLog() { return accessLog_; }

  bool stopping() const { return stopping_; }
  // From now on every connection closes after the answer in progress, and those that wait for a
  // request close at once.
  void stop();

 private:
  friend class ClientConnection;
  using List =
      boost::intrusive::list<ClientConnection, boost::intrusive::constant_time_size<false>>;

  void add(ClientConnection& connection) { connections_.push_back(connection); }

  TimeoutQueue idle_;
  TimeoutQueue head_;
  TimeoutQueue write_;
  TimeoutQueue linger_;
  LoopAccessLog accessLog_;
  List connections_;
  bool stopping_ = false;
};

}  // namespace waygate::http
