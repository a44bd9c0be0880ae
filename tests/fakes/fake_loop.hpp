// The event loop of a fake server: an io_context run by its own thread, so that a test's client
// code and the fakes it talks to never wait on each other's loop.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <thread>

namespace waygate::fakes {

class FakeLoop {
 public:
  FakeLoop();
  // Stops the loop and waits for its thread.
  ~FakeLoop();
  FakeLoop(const FakeLoop&) = delete;
  FakeLoop& operator=(const FakeLoop&) = delete;

  boost::asio::io_context& context() { return context_; }
  // Stops the loop and joins its thread; the io_context (and its pending work) stays until the
  // FakeLoop is destroyed.
  void stop();

 private:
  boost::asio::io_context context_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread thread_;
};

}  // namespace waygate::fakes
