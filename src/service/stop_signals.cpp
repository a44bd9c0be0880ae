#include "service/stop_signals.hpp"

#include <csignal>

namespace waygate::service {

StopSignals::StopSignals(const boost::asio::any_io_executor& executor, std::function<void()> onStop)
    : signals_(executor, SIGTERM, SIGINT), onStop_(std::move(onStop)) {
  wait();
}

void StopSignals::wait() {
  signals_.async_wait([this](const boost::system::error_code& ec, int signal) {
    if (!ec) {
      handle(signal);
    }
  });
}

void StopSignals::handle(int signal) {
  if (stopping_) {
    std::signal(signal, SIG_DFL);  // NOLINT(cert-err33-c): ends the process next line either way
    std::raise(signal);
    return;
  }
  stopping_ = true;
  onStop_();
  wait();
}

}  // namespace waygate::service
