/*
 * Turns Asio's one-shot readiness waits into a lasting watch on a borrowed descriptor. want
 * records the interest and arms a wait for each wanted direction; a completion reports through the
 * callback and arms again while that interest lasts. A pending wait holds a reference to the
 * watcher, and stopped_ silences what completes after stop.
 */
#include "dns/fd_watcher.hpp"

namespace waygate::dns {

namespace asio = boost::asio;

std::shared_ptr<FdWatcher> FdWatcher::create(asio::io_context& loop, int fd, OnReady onReady,
                                             boost::system::error_code& ec) {
  std::shared_ptr<FdWatcher> watcher(new FdWatcher(loop, fd, std::move(onReady)));
  watcher->descriptor_.assign(fd, ec);
  if (ec) {
    watcher->stopped_ = true;
    return nullptr;
  }
  return watcher;
}

FdWatcher::FdWatcher(asio::io_context& loop, int fd, OnReady onReady)
    : descriptor_(loop), fd_(fd), onReady_(std::move(onReady)) {}

FdWatcher::~FdWatcher() {
  stop();
}

void FdWatcher::want(bool read, bool write) {
  wanted_[1] = read;
  wanted_[0] = write;
  if (read) {
    arm(true);
  }
  if (write) {
    arm(false);
  }
}

void FdWatcher::stop() noexcept {
  if (stopped_) {
    return;
  }
  stopped_ = true;
  // Aborts the pending waits and leaves the descriptor open for its owner.
  try {
    (void)descriptor_.release();
  } catch (...) {  // the descriptor was never the loop's: nothing to release
  }
}

void FdWatcher::arm(bool read) {
  // At most one wait per direction is pending, however often want is called.
  if (stopped_ || pending_[read]) {
    return;
  }
  pending_[read] = true;
  const auto type =
      read ? asio::posix::descriptor_base::wait_read : asio::posix::descriptor_base::wait_write;
  descriptor_.async_wait(type, [self = shared_from_this(), read](boost::system::error_code ec) {
    self->pending_[read] = false;
    if (ec || self->stopped_ || !self->wanted_[read]) {
      return;
    }
    self->onReady_(self->fd_, read);
    // Checked again after the callback, which may have called stop or changed what is wanted.
    if (!self->stopped_ && self->wanted_[read]) {
      self->arm(read);
    }
  });
}

}  // namespace waygate::dns
