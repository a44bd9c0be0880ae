#include "base/timeout_queue.hpp"

namespace waygate {

void TimeoutQueue::Entry::start(TimeoutQueue& queue) {
  unlink();
  queue.add(*this);
}

TimeoutQueue::TimeoutQueue(const boost::asio::any_io_executor& executor, Clock::duration length)
    : length_(length), timer_(executor) {}

TimeoutQueue::~TimeoutQueue() {
  entries_.clear();
}

void TimeoutQueue::add(Entry& entry) {
  entry.deadline_ = Clock::now() + length_;
  entries_.push_back(entry);
  arm();
}

// The timer is never moved while a wait is pending: entries only ever join behind the front, so a
// wait armed for an earlier front ends early at worst, and arms again for the new front.
void TimeoutQueue::arm() {
  if (armed_ || entries_.empty()) {
    return;
  }
  armed_ = true;
  timer_.expires_at(entries_.front().deadline_);
  timer_.async_wait([self = self_.handle()](const boost::system::error_code&) {
    if (TimeoutQueue* queue = *self) {
      queue->armed_ = false;
      queue->expire();
    }
  });
}

void TimeoutQueue::expire() {
  const auto now = Clock::now();
  while (!entries_.empty() && entries_.front().deadline_ <= now) {
    Entry& entry = entries_.front();
    entries_.pop_front();
    entry.onExpiry_();  // may start or stop other entries, or destroy this one
  }
  arm();
}

}  // namespace waygate
