/*
 * Recycles heap blocks of one size, last in, first out: blocks_ holds only blocks that no buffer
 * is using, so a block handed out belongs to its taker until giveBack() returns it.
 */
#include "base/buffer_shelf.hpp"

namespace waygate {

BufferShelf::BufferShelf(std::size_t blockSize, std::size_t capacity)
    : blockSize_(blockSize), capacity_(capacity) {
  blocks_.reserve(capacity_);
}

BufferShelf::~BufferShelf() {
  for (char* block : blocks_) {
    std::allocator<char>().deallocate(block, blockSize_);
  }
}

char* BufferShelf::take(std::size_t size) {
  if (size != blockSize_ || blocks_.empty()) {
    return std::allocator<char>().allocate(size);
  }
  char* block = blocks_.back();
  blocks_.pop_back();
  return block;
}

void BufferShelf::giveBack(char* block, std::size_t size) noexcept {
  // At capacity the block is freed, since pushing it could outgrow the room reserved in the
  // constructor and allocate, and a throw in this noexcept function would end the process.
  if (size != blockSize_ || blocks_.size() == capacity_) {
    std::allocator<char>().deallocate(block, size);
    return;
  }
  blocks_.push_back(block);
}

char* ShelfAllocator::allocate(std::size_t size) {
  return shelf_ ? shelf_->take(size) : std::allocator<char>().allocate(size);
}

void ShelfAllocator::deallocate(char* block, std::size_t size) noexcept {
  if (shelf_) {
    shelf_->giveBack(block, size);
  } else {
    std::allocator<char>().deallocate(block, size);
  }
}

}  // namespace waygate
