#include "client/body_buffer.hpp"

#include <algorithm>
#include <utility>

namespace waygate::client {

bool BodyBuffer::offer(std::string_view chunk) {
  if (!filling_.empty() && !hasRoomFor(chunk.size())) {
    return false;
  }
  // Grows by doubling up to the capacity, so small bodies stay small.
  const std::size_t needed = filling_.size() + chunk.size();
  if (needed > filling_.capacity()) {
    filling_.reserve(std::max(needed, std::min(capacity_, 2 * filling_.capacity())));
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
