// Bounds one step of setting up a connection (a TLS handshake, a proxy's answer to CONNECT): when
// the time is up before the timer is destroyed, the connection is closed, which ends the step with
// an error, and fired() says why.
#pragma once

#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>

#include "client/connection.hpp"

namespace waygate::client {

class CloseTimer {
 public:
  CloseTimer(Connection& connection, std::chrono::steady_clock::duration limit);
  ~CloseTimer();
  CloseTimer(const CloseTimer&) = delete;
  CloseTimer& operator=(const CloseTimer&) = delete;

  bool fired() const { return state_->fired; }

 private:
  struct State {
    Connection* connection;
    bool fired = false;
  };

  boost::asio::steady_timer timer_;
  std::shared_ptr<State> state_;
};

}  // namespace waygate::client
