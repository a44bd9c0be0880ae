// SIGTERM (what systemd and Kubernetes send to stop a service) and SIGINT (Ctrl-C) ask the process
// to stop in order: the first one runs a stop action on a loop; a second one ends the process at
// once, as the signal's default action would.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/signal_set.hpp>
#include <functional>

namespace waygate::service {

class StopSignals {
 public:
  // From now on the signals are caught; `onStop` runs on `executor`'s loop at the first one.
  StopSignals(const boost::asio::any_io_executor& executor, std::function<void()> onStop);
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  void wait();
  void handle(int signal);

  boost::asio::signal_set signals_;
  std::function<void()> onStop_;
  bool stopping_ = false;
};

}  // namespace waygate::service
