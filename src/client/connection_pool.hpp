// The connections of one client on one loop, per host (scheme, host and port of the target, or of
// an http proxy that carries plain-HTTP requests): at most `perHost` of them dialing, in use or
// idle, further requests waiting in order; at most `idlePerHost` idle ones, the most recently used
// taken first. Only a connection with nothing unread comes back (see UpstreamConnection::clean),
// and it is watched from then on, so that a peer's close, stray bytes or the idle time-out remove
// it at once.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/intrusive/list.hpp>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/timeout_queue.hpp"
#include "base/wake_signal.hpp"
#include "client/upstream_connection.hpp"

namespace waygate::client {

class ConnectionPool {
 public:
  struct Limits {
    std::size_t perHost = 300;
    std::size_t idlePerHost = 300;
  };

  // A request in line for a connection. It is woken with a connection handed over, with the
  // right to dial one, or by its owner (the deadline), with neither.
  class Waiter : public boost::intrusive::list_base_hook<
                     boost::intrusive::link_mode<boost::intrusive::auto_unlink>> {
   public:
    explicit Waiter(const boost::asio::any_io_executor& executor) : signal(executor) {}

    WakeSignal signal;
    std::unique_ptr<UpstreamConnection> handed;
    bool mayDial = false;
  };

  // What a request gets at once: an idle connection, the right to dial a new one, or neither (it
  // must wait).
  struct Grant {
    std::unique_ptr<UpstreamConnection> idle;
    bool mayDial = false;
  };

  ConnectionPool(Limits limits, TimeoutQueue& idleQueue);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // `fresh`: a new connection is wanted even when idle ones are there.
  Grant acquire(const std::string& key, bool fresh);
  void wait(const std::string& key, Waiter& waiter);

  // Takes back a connection after its request: kept idle (or handed to the next in line) when
  // `reusable`, closed otherwise.
  void release(std::unique_ptr<UpstreamConnection> connection, bool reusable);
  // A dial granted for `key` failed: its place is free again.
  void dialFailed(const std::string& key);

  // Closes every idle connection; later releases close theirs.
  void close();

  std::size_t openConnections(const std::string& key) const;
  std::size_t idleConnections(const std::string& key) const;

 private:
  using WaitList = boost::intrusive::list<Waiter, boost::intrusive::constant_time_size<false>>;

  struct Host {
    std::size_t open = 0;  // dialing, in use or idle
    std::vector<std::unique_ptr<UpstreamConnection>> idle;
    WaitList waiting;
  };

  void keepIdle(Host& host, std::unique_ptr<UpstreamConnection> connection);
  void dropIdle(UpstreamConnection* connection);
  // One connection of the host is gone: the first in line may dial in its place.
  void freePlace(const std::string& key, Host& host);

  Limits limits_;
  TimeoutQueue& idleQueue_;
  std::unordered_map<std::string, Host> hosts_;
  bool closed_ = false;
};

}  // namespace waygate::client
