// Deadlines of one length that share one timer on one loop. An entry joins at the back with the
// deadline now + the queue's length, so the queue stays in deadline order and only its front is
// ever waited for: arming a deadline costs no system call, and the timer wakes the loop about once
// per length while entries come and go. An entry leaves when it is stopped or destroyed; when its
// deadline passes first, its callback runs on the loop.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/intrusive/list.hpp>
#include <chrono>
#include <functional>
#include <memory>

#include "base/life_guard.hpp"

namespace waygate {

class TimeoutQueue {
 public:
  using Clock = std::chrono::steady_clock;
  using Hook =
      boost::intrusive::list_base_hook<boost::intrusive::link_mode<boost::intrusive::auto_unlink>>;

  class Entry : public Hook {
   public:
    // The callback runs once the deadline has passed; the entry has left the queue by then. It
    // should capture no more than fits std::function without allocating (a pointer or two).
    explicit Entry(std::function<void()> onExpiry) : onExpiry_(std::move(onExpiry)) {}
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // (Re)starts the countdown in `queue`.
    void start(TimeoutQueue& queue);
    void stop() { unlink(); }
    bool running() const { return is_linked(); }
    Clock::time_point deadline() const { return deadline_; }

   private:
    friend class TimeoutQueue;
    std::function<void()> onExpiry_;
    Clock::time_point deadline_;
  };

  TimeoutQueue(const boost::asio::any_io_executor& executor, Clock::duration length);
  ~TimeoutQueue();
  TimeoutQueue(const TimeoutQueue&) = delete;
  TimeoutQueue& operator=(const TimeoutQueue&) = delete;

  Clock::duration length() const { return length_; }
  bool empty() const { return entries_.empty(); }

 private:
  using List = boost::intrusive::list<Entry, boost::intrusive::constant_time_size<false>>;

  void add(Entry& entry);
  void arm();
  void expire();

  Clock::duration length_;
  boost::asio::steady_timer timer_;
  // Shared with the pending wait, which outlives the queue when the queue goes first.
  LifeGuard<TimeoutQueue> self_{this};
  bool armed_ = false;
  List entries_;
};

}  // namespace waygate
