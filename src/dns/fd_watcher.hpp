// Watches a descriptor that a C library (c-ares, hiredis) owns, on one event loop. The library
// says which readiness it wants; the watcher keeps waiting for it (Asio waits are one-shot) and
// reports each event. It never closes the descriptor: stop() releases it from the loop, and waits
// still pending then find the watcher stopped instead of calling back.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <functional>
#include <memory>

namespace waygate::dns {

class FdWatcher : public std::enable_shared_from_this<FdWatcher> {
 public:
  // Called with the descriptor and whether it became readable (else writable).
  using OnReady = std::function<void(int fd, bool readable)>;

  // Nothing, with `ec` set, when the loop refuses the descriptor.
  static std::shared_ptr<FdWatcher> create(boost::asio::io_context& loop, int fd, OnReady onReady,
                                           boost::system::error_code& ec);
  ~FdWatcher();
  FdWatcher(const FdWatcher&) = delete;
  FdWatcher& operator=(const FdWatcher&) = delete;

  void want(bool read, bool write);
  void stop() noexcept;

 private:
  FdWatcher(boost::asio::io_context& loop, int fd, OnReady onReady);
  void arm(bool read);

  boost::asio::posix::stream_descriptor descriptor_;
  int fd_;
  OnReady onReady_;
  bool stopped_ = false;
  bool wanted_[2] = {false, false};   // write, read
  bool pending_[2] = {false, false};  // write, read
};

}  // namespace waygate::dns
