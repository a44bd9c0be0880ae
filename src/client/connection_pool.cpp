/*
 * Hands out, takes back and retires connections, host by host. A request calls acquire() and, if
 * granted neither a connection nor a dial, queues through wait(); release(), dialFailed() and
 * dropIdle() later pass what became free to the first in line. A host's `open` counts the places
 * taken, dials included, and moves together with the shared gauge.
 */
#include "client/connection_pool.hpp"

#include <algorithm>

#include "client/client_metrics.hpp"

namespace waygate::client {

ConnectionPool::ConnectionPool(Limits limits, TimeoutQueue& idleQueue)
    : limits_(limits), idleQueue_(idleQueue) {}

// close() accounts for idle connections only; places still held by dials or running requests leave
// the gauge here.
ConnectionPool::~ConnectionPool() {
  close();
  for (const auto& [key, host] : hosts_) {
    openUpstreamConnections().add(-static_cast<std::int64_t>(host.open));
  }
}

ConnectionPool::Grant ConnectionPool::acquire(const std::string& key, bool fresh) {
  Host& host = hosts_[key];
  if (!fresh && !host.idle.empty()) {
    std::unique_ptr<UpstreamConnection> connection = std::move(host.idle.back());
    host.idle.pop_back();
    idleUpstreamConnections().decrement();
    // Without this, the answer's first bytes would count as stray ones and drop the connection in
    // mid-request.
    connection->stopWatching();
    return {std::move(connection), false};
  }
  // A newcomer may not dial ahead of requests already in line; it gets an empty grant and queues
  // behind them.
  if (host.waiting.empty()) {
    if (host.open >= limits_.perHost && !host.idle.empty()) {
      // A new connection is wanted while the host is at its limit: the least recently used idle
      // one makes room.
      host.idle.front()->close();
      host.idle.erase(host.idle.begin());
      --host.open;
      idleUpstreamConnections().decrement();
      openUpstreamConnections().decrement();
    }
    // With a limit of 2, two open and one of them idle, a fresh request closes the idle one and
    // dials: `open` goes 2, 1, 2.
    if (host.open < limits_.perHost) {
      ++host.open;
      openUpstreamConnections().increment();
      return {nullptr, true};
    }
  }
  return {};
}

void ConnectionPool::wait(const std::string& key, Waiter& waiter) {
  hosts_[key].waiting.push_back(waiter);
}

void ConnectionPool::release(std::unique_ptr<UpstreamConnection> connection, bool reusable) {
  const auto found = hosts_.find(connection->key());
  if (found == hosts_.end()) {
    connection->close();
    return;
  }
  Host& host = found->second;
  if (reusable && !closed_ && connection->open()) {
    if (!host.waiting.empty()) {
      Waiter& next = host.waiting.front();
      host.waiting.pop_front();
      // The connection only changes hands, so its place stays taken and `open` is left alone.
      next.handed = std::move(connection);
      next.signal.notify();
      return;
    }
    if (host.idle.size() < limits_.idlePerHost) {
      keepIdle(host, std::move(connection));
      return;
    }
  }
  // The key is copied because the connection is destroyed before freePlace() needs it.
  const std::string key = connection->key();
  connection->close();
  connection.reset();
  freePlace(key, host);
}

void ConnectionPool::dialFailed(const std::string& key) {
  if (auto found = hosts_.find(key); found != hosts_.end()) {
    freePlace(key, found->second);
  }
}

void ConnectionPool::keepIdle(Host& host, std::unique_ptr<UpstreamConnection> connection) {
  UpstreamConnection* kept = connection.get();
  host.idle.push_back(std::move(connection));
  idleUpstreamConnections().increment();
  // The callback's bare pointer holds as long as the connection sits in `idle`; dropIdle() looks
  // it up there by address before touching the list.
  kept->watchIdle(idleQueue_, [this, kept] { dropIdle(kept); });
}

void ConnectionPool::dropIdle(UpstreamConnection* connection) {
  const std::string key = connection->key();
  const auto found = hosts_.find(key);
  if (found == hosts_.end()) {
    return;
  }
  Host& host = found->second;
  const auto it = std::find_if(host.idle.begin(), host.idle.end(),
                               [&](const auto& idle) { return idle.get() == connection; });
  if (it == host.idle.end()) {
    return;
  }
  std::unique_ptr<UpstreamConnection> gone = std::move(*it);
  host.idle.erase(it);
  idleUpstreamConnections().decrement();
  gone->close();
  gone.reset();
  freePlace(key, host);
}

// A waiter takes over the place at once, so at a limit of 300 the count goes 300, 299, 300 and no
// newcomer slips in between.
void ConnectionPool::freePlace(const std::string& key, Host& host) {
  --host.open;
  openUpstreamConnections().decrement();
  if (!host.waiting.empty()) {
    Waiter& next = host.waiting.front();
    host.waiting.pop_front();
    ++host.open;
    openUpstreamConnections().increment();
    next.mayDial = true;
    next.signal.notify();
    return;
  }
  if (host.open == 0) {
    // Destroys `host`, so nothing may use that reference afterwards.
    hosts_.erase(key);
  }
}

// Hosts stay in the map, since connections in use still find theirs in release(). A second call
// finds no idle ones and subtracts nothing, so the destructor can repeat it.
void ConnectionPool::close() {
  closed_ = true;
  for (auto& [key, host] : hosts_) {
    for (auto& connection : host.idle) {
      connection->close();
    }
    host.open -= host.idle.size();
    const auto closed = static_cast<std::int64_t>(host.idle.size());
    idleUpstreamConnections().add(-closed);
    openUpstreamConnections().add(-closed);
    host.idle.clear();
  }
}

std::size_t ConnectionPool::openConnections(const std::string& key) const {
  const auto found = hosts_.find(key);
  return found == hosts_.end() ? 0 : found->second.open;
}

std::size_t ConnectionPool::idleConnections(const std::string& key) const {
  const auto found = hosts_.find(key);
  return found == hosts_.end() ? 0 : found->second.idle.size();
}

}  // namespace waygate::client
