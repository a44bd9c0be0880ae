// Bounds one step on a connection (a TLS handshake, a proxy's answer to CONNECT, the wait for
// "100 Continue"): when the time is up before the timer is destroyed, the connection is closed, or
// only its pending operations cancelled, which ends the step with an error, and fired() says why.
// The timer's own wait may complete after the connection is gone: it finds it through a state it
// shares with the timer, which forgets the connection when the timer is destroyed.
#pragma once

#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>

#include "client/upstream_connection.hpp"

namespace waygate::client {

class CloseTimer {
 public:
  enum class Ending { close, cancel };

  CloseTimer(UpstreamConnection& connection, std::chrono::steady_clock::duration limit,
             Ending ending = Ending::close);
  ~CloseTimer();
  CloseTimer(const CloseTimer&) = delete;
  CloseTimer& operator=(const CloseTimer&) = delete;

  bool fired() const { return state_->fired; }

 private:
  struct State {
    UpstreamConnection* connection;
    Ending ending;
    bool fired = false;
  };

  boost::asio::steady_timer timer_;
  std::shared_ptr<State> state_;
};

}  // namespace waygate::client
