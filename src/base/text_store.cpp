#include "base/text_store.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace waygate {

TextStore::TextStore(TextStore&& other) noexcept
    : last_(std::exchange(other.last_, nullptr)),
      free_(std::exchange(other.free_, nullptr)),
      left_(std::exchange(other.left_, 0)) {}

TextStore& TextStore::operator=(TextStore&& other) noexcept {
  if (this != &other) {
    release();
    last_ = std::exchange(other.last_, nullptr);
    free_ = std::exchange(other.free_, nullptr);
    left_ = std::exchange(other.left_, 0);
  }
  return *this;
}

TextStore::~TextStore() {
  release();
}

void TextStore::release() noexcept {
  while (last_ != nullptr) {
    Chunk* previous = last_->previous;
    ::operator delete(last_);
    last_ = previous;
  }
  free_ = nullptr;
  left_ = 0;
}

char* TextStore::allocate(std::size_t size) {
  if (size > left_) {
    const std::size_t grown =
        last_ == nullptr ? kFirstChunk : std::min(last_->size * 2, kLargestChunk);
    const std::size_t chunkSize = std::max(grown, size);
    auto* chunk = static_cast<Chunk*>(::operator new(sizeof(Chunk) + chunkSize));
    chunk->previous = last_;
    chunk->size = chunkSize;
    last_ = chunk;
    free_ = reinterpret_cast<char*>(chunk + 1);
    left_ = chunkSize;
  }
  char* room = free_;
  free_ += size;
  left_ -= size;
  return room;
}

std::string_view TextStore::copy(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  char* room = allocate(text.size());
  std::memcpy(room, text.data(), text.size());
  return {room, text.size()};
}

}  // namespace waygate
