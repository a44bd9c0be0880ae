/*
 * Arms a timer on the connection's own executor and ends the connection's step if it expires
 * first.
 */
#include "client/close_timer.hpp"

namespace waygate::client {

CloseTimer::CloseTimer(UpstreamConnection& connection, std::chrono::steady_clock::duration limit,
                       Ending ending)
    : timer_(connection.socket().get_executor(), limit),
      state_(std::make_shared<State>(State{&connection, ending})) {
  timer_.async_wait([state = state_](const boost::system::error_code& ec) {
    // A wait that had already expired when the timer was destroyed still completes without an
    // error, so only the cleared pointer stops it here.
    if (ec || state->connection == nullptr) {
      return;
    }
    state->fired = true;
    if (state->ending == Ending::close) {
      state->connection->close();
    } else {
      boost::system::error_code ignored;
      state->connection->socket().cancel(ignored);
    }
  });
}

CloseTimer::~CloseTimer() {
  state_->connection = nullptr;
}

}  // namespace waygate::client
