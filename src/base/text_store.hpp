// Storage for the texts of one owner (a message's header fields), and for what the owner keeps
// beside them (the array of its fields): each is copied into the current chunk, and a new chunk,
// twice the size of the last up to a bound, is taken only when it is full. Chunks never move, so a
// view of a stored text stays valid until the store is destroyed, also when the store itself is
// moved. Nothing is freed before that.
#pragma once

#include <cstddef>
#include <string_view>

namespace waygate {

class TextStore {
 public:
  TextStore() = default;
  // A store whose first chunk holds `firstChunk` bytes (later ones grow from there).
  explicit TextStore(std::size_t firstChunk) : firstChunk_(firstChunk) {}
  TextStore(TextStore&& other) noexcept;
  TextStore& operator=(TextStore&& other) noexcept;
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;
  ~TextStore();

  std::string_view copy(std::string_view text);
  // Room for `size` bytes, to be written by the caller before the next call; aligned to `align`
  // (a power of two) for room that holds other than bytes.
  char* allocate(std::size_t size, std::size_t align = 1);

 private:
  static constexpr std::size_t kFirstChunk = 512;
  static constexpr std::size_t kLargestChunk = std::size_t{16} * 1024;

  struct Chunk {
    Chunk* previous;
    std::size_t size;  // bytes after the header
  };

  void release() noexcept;
  void addChunk(std::size_t atLeast);

  Chunk* last_ = nullptr;
  char* free_ = nullptr;  // the unused rest of the last chunk
  std::size_t left_ = 0;
  std::size_t firstChunk_ = kFirstChunk;
};

}  // namespace waygate
