/*
 * Hands out memory by moving a pointer forward through chunks linked from newest to oldest. Single
 * texts are not given back; the whole chain is freed at once, and what was handed out lasts as
 * long as the chain. A move passes the chain on, so addresses stay valid and the source is left
 * empty.
 */
#include "base/text_store.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace waygate {

TextStore::TextStore(TextStore&& other) noexcept
    : last_(std::exchange(other.last_, nullptr)),
      free_(std::exchange(other.free_, nullptr)),
      left_(std::exchange(other.left_, 0)),
      firstChunk_(other.firstChunk_) {}

TextStore& TextStore::operator=(TextStore&& other) noexcept {
  if (this != &other) {
    release();
    last_ = std::exchange(other.last_, nullptr);
    free_ = std::exchange(other.free_, nullptr);
    left_ = std::exchange(other.left_, 0);
    firstChunk_ = other.firstChunk_;
  }
  return *this;
}

TextStore::~TextStore() {
  release();
}

void TextStore::release() noexcept {
  while (last_ != nullptr) {
    // The link lives inside the chunk, so it is read before the chunk is freed.
    Chunk* previous = last_->previous;
    ::operator delete(last_);
    last_ = previous;
  }
  free_ = nullptr;
  left_ = 0;
}

void TextStore::addChunk(std::size_t atLeast) {
  // Chunks come from operator new, aligned for any type, and their header keeps that alignment.
  static_assert(sizeof(Chunk) % alignof(std::max_align_t) == 0);
  // Sizes double up to kLargestChunk, but a request larger than that still gets a chunk that holds
  // it.
  const std::size_t grown =
      last_ == nullptr ? firstChunk_ : std::min(last_->size * 2, kLargestChunk);
  const std::size_t chunkSize = std::max(grown, atLeast);
  auto* chunk = static_cast<Chunk*>(::operator new(sizeof(Chunk) + chunkSize));
  chunk->previous = last_;
  chunk->size = chunkSize;
  last_ = chunk;
  free_ = reinterpret_cast<char*>(chunk + 1);
  left_ = chunkSize;
}

char* TextStore::allocate(std::size_t size, std::size_t align) {
  // (`align` is a power of two: a mask, not a division, on a path every text takes.)
  auto padding = [&] { return -reinterpret_cast<std::uintptr_t>(free_) & (align - 1); };
  if (size + padding() > left_) {
    // The extra align - 1 bytes cover the worst padding at the new chunk's start; what was left of
    // the old chunk goes unused.
    addChunk(size + align - 1);
  }
  // Computed again because addChunk moves free_. With an address ending in 5 and align 8, the
  // padding is 3.
  const std::size_t pad = padding();
  char* room = free_ + pad;
  free_ = room + size;
  left_ -= pad + size;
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
