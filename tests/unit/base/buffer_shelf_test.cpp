#include "base/buffer_shelf.hpp"

#include <gtest/gtest.h>

#include <boost/beast/core/flat_buffer.hpp>
#include <cstddef>
#include <memory>
#include <set>

namespace waygate {
namespace {

constexpr std::size_t kBlock = 4096;

TEST(BufferShelf, HandsOutAgainTheBlockGivenBack) {
  BufferShelf shelf(kBlock, 8);
  char* block = shelf.take(kBlock);
  shelf.giveBack(block, kBlock);
  EXPECT_EQ(shelf.kept(), 1u);
  EXPECT_EQ(shelf.take(kBlock), block);
  EXPECT_EQ(shelf.kept(), 0u);
  shelf.giveBack(block, kBlock);
}

// Blocks given back beyond the bound are freed; those kept are the first ones given back.
TEST(BufferShelf, KeepsNoMoreThanItsBound) {
  BufferShelf shelf(kBlock, 2);
  char* first = shelf.take(kBlock);
  char* second = shelf.take(kBlock);
  char* third = shelf.take(kBlock);
  shelf.giveBack(first, kBlock);
  shelf.giveBack(second, kBlock);
  shelf.giveBack(third, kBlock);
  EXPECT_EQ(shelf.kept(), 2u);
  const std::set<char*> taken{shelf.take(kBlock), shelf.take(kBlock)};
  EXPECT_EQ(taken, (std::set<char*>{first, second}));
  EXPECT_EQ(shelf.kept(), 0u);
  for (char* block : taken) {
    shelf.giveBack(block, kBlock);
  }
}

TEST(BufferShelf, WithoutRoomKeepsNothing) {
  BufferShelf shelf(kBlock, 0);
  shelf.giveBack(shelf.take(kBlock), kBlock);
  EXPECT_EQ(shelf.kept(), 0u);
}

class BufferShelfOtherSize : public testing::TestWithParam<std::size_t> {};

// A block of another size is neither kept nor made from a kept one.
TEST_P(BufferShelfOtherSize, GoesToAndComesFromTheHeap) {
  const std::size_t size = GetParam();
  BufferShelf shelf(kBlock, 8);
  char* kept = shelf.take(kBlock);
  shelf.giveBack(kept, kBlock);

  char* other = shelf.take(size);
  EXPECT_NE(other, kept);
  EXPECT_EQ(shelf.kept(), 1u);
  shelf.giveBack(other, size);
  EXPECT_EQ(shelf.kept(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BufferShelfOtherSize,
                         testing::Values(std::size_t{1}, kBlock - 1, kBlock + 1, 2 * kBlock));

using ShelvedBuffer = boost::beast::basic_flat_buffer<ShelfAllocator>;

// The block one buffer lets go of, the next buffer on the shelf reads into; a buffer that grows
// beyond the block size gives its old block to the shelf and its larger one to the heap.
TEST(ShelfAllocator, PassesABufferBlockToTheNextBuffer) {
  auto shelf = std::make_shared<BufferShelf>(kBlock, 8);
  ShelvedBuffer first(kBlock * 4, ShelfAllocator(shelf));
  const void* block = first.prepare(kBlock).data();
  first.shrink_to_fit();
  EXPECT_EQ(first.capacity(), 0u);
  EXPECT_EQ(shelf->kept(), 1u);

  ShelvedBuffer second(kBlock * 4, ShelfAllocator(shelf));
  EXPECT_EQ(second.prepare(kBlock).data(), block);
  EXPECT_EQ(shelf->kept(), 0u);
  second.commit(kBlock);
  second.prepare(kBlock);  // grows into a block twice the size
  EXPECT_EQ(second.capacity(), 2 * kBlock);
  EXPECT_EQ(shelf->kept(), 1u);
  second.consume(second.size());
  second.shrink_to_fit();
  EXPECT_EQ(shelf->kept(), 1u);
}

// A buffer may outlive the owner of its shelf: the shelf lasts until the buffer is gone.
TEST(ShelfAllocator, KeepsTheShelfForItsBuffer) {
  auto shelf = std::make_shared<BufferShelf>(kBlock, 8);
  const std::weak_ptr<BufferShelf> watch = shelf;
  auto buffer = std::make_unique<ShelvedBuffer>(kBlock, ShelfAllocator(shelf));
  buffer->prepare(kBlock);
  shelf.reset();
  ASSERT_FALSE(watch.expired());
  buffer.reset();  // gives its block back to the shelf, then lets the shelf go
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace waygate
