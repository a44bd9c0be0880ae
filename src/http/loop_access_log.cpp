#include "http/loop_access_log.hpp"

#include <boost/asio/post.hpp>

#include "base/output.hpp"

namespace waygate::http {
namespace {

// Room for a turn's lines in the common case, so that the buffer does not grow line by line.
constexpr std::size_t kInitialCapacity = std::size_t{16} * 1024;

}  // namespace

LoopAccessLog::LoopAccessLog(boost::asio::any_io_executor executor, int fd)
    : executor_(std::move(executor)), fd_(fd) {
  pending_.reserve(kInitialCapacity);
}

LoopAccessLog::~LoopAccessLog() {
  flush();
}

void LoopAccessLog::written() {
  if (flushPosted_ || pending_.empty()) {
    return;
  }
  flushPosted_ = true;
  // Behind every handler that is ready now: the lines they write join this one.
  boost::asio::post(executor_, [this] {
    flushPosted_ = false;
    flush();
  });
}

void LoopAccessLog::flush() {
  if (pending_.empty()) {
    return;
  }
  writeWhole(fd_, pending_);
  pending_.clear();  // keeps the capacity
}

}  // namespace waygate::http
