#include "client/close_timer.hpp"

namespace waygate::client {

CloseTimer::CloseTimer(Connection& connection, std::chrono::steady_clock::duration limit)
    : timer_(connection.socket().get_executor(), limit),
      state_(std::make_shared<State>(State{&connection})) {
  timer_.async_wait([state = state_](const boost::system::error_code& ec) {
    if (!ec && state->connection != nullptr) {
      state->fired = true;
      state->connection->close();
    }
  });
}

CloseTimer::~CloseTimer() {
  state_->connection = nullptr;
}

}  // namespace waygate::client
