#include "search/html_document.hpp"

#include <gumbo.h>

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <utility>

namespace waygate::search {
namespace {

const GumboOptions* parseOptions() {
  static const GumboOptions options = [] {
    GumboOptions o = kGumboDefaultOptions;
    // Parse errors are never looked at; recording them only costs time and memory.
    o.max_errors = 0;
    return o;
  }();
  return &options;
}

// Gumbo makes many small allocations while it builds a tree, frees part of them on the way
// (growing buffers) and the rest with the tree. Each thread parses into its own arena instead:
// a block kept for the thread's lifetime that serves the whole tree of an ordinary page, reset at
// once when the document goes. A page too large for it, or a second document while the first is
// alive, falls back to the heap.
constexpr std::size_t kArenaBlock = std::size_t{2} * 1024 * 1024;
constexpr std::size_t kArenaPageLimit = kArenaBlock / 8;  // trees take about 6 times the page

void* allocateFromArena(void* arena, std::size_t size) {
  return static_cast<std::pmr::memory_resource*>(arena)->allocate(size, alignof(std::max_align_t));
}

void leaveInArena(void* /*arena*/, void* /*block*/) {}

}  // namespace

class HtmlDocument::Arena {
 public:
  static Arena* forThisThread(std::size_t pageSize) {
    thread_local Arena arena;
    return pageSize <= kArenaPageLimit && !arena.busy_ ? &arena : nullptr;
  }

  GumboOptions options() {
    busy_ = true;
    GumboOptions o = *parseOptions();
    o.allocator = &allocateFromArena;
    o.deallocator = &leaveInArena;
    o.userdata = &memory_;
    return o;
  }

  void reset() {
    memory_.release();
    busy_ = false;
  }

 private:
  std::unique_ptr<std::byte[]> block_ = std::make_unique_for_overwrite<std::byte[]>(kArenaBlock);
  std::pmr::monotonic_buffer_resource memory_{block_.get(), kArenaBlock};
  bool busy_ = false;
};

HtmlDocument HtmlDocument::parse(std::string_view html) {
  auto source = std::make_unique<const std::string>(html);
  Arena* arena = Arena::forThisThread(html.size());
  const GumboOptions options = arena != nullptr ? arena->options() : *parseOptions();
  GumboOutput* output = gumbo_parse_with_options(&options, source->data(), source->size());
  return HtmlDocument(std::move(source), output, arena);
}

HtmlDocument::HtmlDocument(std::unique_ptr<const std::string> source, GumboOutput* output,
                           Arena* arena)
    : source_(std::move(source)), output_(output), arena_(arena) {}

HtmlDocument::HtmlDocument(HtmlDocument&& other) noexcept
    : source_(std::move(other.source_)),
      output_(std::exchange(other.output_, nullptr)),
      arena_(std::exchange(other.arena_, nullptr)) {}

HtmlDocument& HtmlDocument::operator=(HtmlDocument&& other) noexcept {
  if (this != &other) {
    release();
    source_ = std::move(other.source_);
    output_ = std::exchange(other.output_, nullptr);
    arena_ = std::exchange(other.arena_, nullptr);
  }
  return *this;
}

HtmlDocument::~HtmlDocument() {
  release();
}

// A tree in the arena goes with the arena's reset; gumbo frees one it allocated itself.
void HtmlDocument::release() {
  if (arena_ != nullptr) {
    arena_->reset();
  } else if (output_ != nullptr) {
    gumbo_destroy_output(parseOptions(), output_);
  }
  output_ = nullptr;
  arena_ = nullptr;
}

HtmlNode HtmlDocument::root() const {
  return HtmlNode(output_->document);
}

}  // namespace waygate::search
