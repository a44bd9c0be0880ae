// The bounded store between libcurl's write callback and the reader of a response body. curl
// writes into one half while the reader holds the other, so what a reader was handed stays valid
// until it asks again. A chunk is taken whole or not at all (curl offers a refused chunk again
// after an unpause); an empty half takes any chunk so that a transfer can never stall on size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace waygate::client {

class BodyBuffer {
 public:
  explicit BodyBuffer(std::size_t capacity) : capacity_(capacity) {}

  // Copies the whole chunk and returns true, or copies nothing and returns false.
  bool offer(std::string_view chunk);
  // Hands over everything written so far; the view stays valid until the next take().
  std::string_view take();

  bool empty() const { return filling_.empty(); }
  std::size_t size() const { return filling_.size(); }
  bool hasRoomFor(std::size_t bytes) const { return filling_.size() + bytes <= capacity_; }

 private:
  std::size_t capacity_;
  std::string filling_;
  std::string handedOut_;
};

}  // namespace waygate::client
