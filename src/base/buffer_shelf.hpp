// Blocks of one size that buffers give back, a bounded few kept for the next buffer that needs one
// instead of going back to the heap. ShelfAllocator is the allocator of a buffer that draws on a
// shelf: blocks of the shelf's size come from it and go back to it, other sizes come from the heap.
// It holds the shelf in shared ownership, so a buffer may outlive whatever made the shelf. A shelf
// is not locked: every buffer that draws on it must live on one thread.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace waygate {

class BufferShelf {
 public:
  // Keeps at most `capacity` blocks of `blockSize` bytes.
  BufferShelf(std::size_t blockSize, std::size_t capacity);
  ~BufferShelf();
  BufferShelf(const BufferShelf&) = delete;
  BufferShelf& operator=(const BufferShelf&) = delete;

  // A block of `size` bytes: a kept one if it has the shelf's size and one is kept, else a new one.
  char* take(std::size_t size);
  // A block of `size` bytes, from take(): kept if it has the shelf's size and there is room, else
  // freed.
  void giveBack(char* block, std::size_t size) noexcept;

  std::size_t kept() const { return blocks_.size(); }

 private:
  std::size_t blockSize_;
  std::size_t capacity_;
  std::vector<char*> blocks_;  // reserved up front, so that giving back never allocates
};

class ShelfAllocator {
 public:
  using value_type = char;
  template <typename U>
  struct rebind {
    static_assert(std::is_same_v<U, char>, "a shelf holds blocks of bytes");
    using other = ShelfAllocator;
  };

  // Without a shelf, every block comes from the heap.
  explicit ShelfAllocator(std::shared_ptr<BufferShelf> shelf = nullptr) noexcept
      : shelf_(std::move(shelf)) {}

  char* allocate(std::size_t size);
  void deallocate(char* block, std::size_t size) noexcept;

  friend bool operator==(const ShelfAllocator&, const ShelfAllocator&) = default;

 private:
  std::shared_ptr<BufferShelf> shelf_;
};

}  // namespace waygate
