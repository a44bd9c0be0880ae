// Request bodies that arrive the way a client connection delivers them: in uneven pieces, with
// waits on the loop in between, or failing part-way.
#pragma once

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstring>
#include <optional>
#include <string>

#include "base/body_reader.hpp"
#include "base/wake_signal.hpp"

namespace waygate::client {

class PieceReader : public BodyReader {
 public:
  // Hands out `body` in pieces of 1, 2, ... up to `largest` bytes, yielding to the loop before
  // each; fails with `error` once `failAt` bytes are out, when set.
  explicit PieceReader(std::string body, std::size_t largest = 100'000, std::string error = "",
                       std::size_t failAt = 0)
      : body_(std::move(body)), largest_(largest), error_(std::move(error)), failAt_(failAt) {}

  boost::asio::awaitable<Result<std::size_t>> read(boost::asio::mutable_buffer buffer) override {
    co_await boost::asio::post(co_await boost::asio::this_coro::executor,
                               boost::asio::use_awaitable);
    if (!error_.empty() && offset_ >= failAt_) {
      co_return Error{error_};
    }
    step_ = step_ % largest_ + 1;
    std::size_t size =
        std::min({buffer.size(), body_.size() - offset_, step_ * 997 % largest_ + 1});
    if (!error_.empty()) {
      size = std::min(size, failAt_ - offset_);
    }
    std::memcpy(buffer.data(), body_.data() + offset_, size);
    offset_ += size;
    co_return size;
  }

  void cancel() override {}

 private:
  std::string body_;
  std::size_t largest_;
  std::string error_;
  std::size_t failAt_;
  std::size_t offset_ = 0;
  std::size_t step_ = 0;
};

// A sender that goes silent after its first `first` bytes: the next read waits until the reader
// gives up (cancel), and then fails.
class StalledReader : public BodyReader {
 public:
  explicit StalledReader(std::size_t first) : first_(first) {}

  boost::asio::awaitable<Result<std::size_t>> read(boost::asio::mutable_buffer buffer) override {
    if (!sent_) {
      sent_ = true;
      const std::size_t size = std::min(buffer.size(), first_);
      std::memset(buffer.data(), 'x', size);
      co_return size;
    }
    signal_.emplace(co_await boost::asio::this_coro::executor);
    co_await signal_->wait();
    co_return Error{"client stalled"};
  }

  void cancel() override {
    cancelled_ = true;
    if (signal_) {
      signal_->notify();
    }
  }

  bool cancelled() const { return cancelled_; }

 private:
  std::size_t first_;
  bool sent_ = false;
  bool cancelled_ = false;
  std::optional<WakeSignal> signal_;
};

}  // namespace waygate::client
