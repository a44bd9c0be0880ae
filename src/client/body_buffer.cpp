#include "client/body_buffer.hpp"

#include <utility>

namespace waygate::client {

bool BodyBuffer::offer(std::string_view chunk) {
  if (!filling_.empty() && !hasRoomFor(chunk.size())) {
    return false;
  }
  if (filling_.capacity() < capacity_) {
    filling_.reserve(capacity_);
  }
  filling_.append(chunk);
  return true;
}

std::string_view BodyBuffer::take() {
  std::swap(filling_, handedOut_);
  filling_.clear();
  return handedOut_;
}

}  // namespace waygate::client
