#include "search/html_document.hpp"

#include <gumbo.h>

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <utility>

#include "search/gumbo_children.hpp"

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

GumboNode* firstLeafBelow(GumboNode* node) {
  for (GumboVector* children = childrenOf(node); children != nullptr && children->length > 0;
       children = childrenOf(node)) {
    node = static_cast<GumboNode*>(children->data[0]);
  }
  return node;
}

// What gumbo frees for one node, once its children are gone: its own strings, attribute and
// child arrays, and the node.
void freeNode(const GumboOptions& options, GumboNode* node) {
  auto free = [&options](const void* block) {
    options.deallocator(options.userdata, const_cast<void*>(block));  // NOLINT: C API
  };
  switch (node->type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboVector& attributes = node->v.element.attributes;
      for (unsigned i = 0; i < attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
        free(attribute->name);
        free(attribute->value);
        free(attribute);
      }
      free(attributes.data);
      free(node->v.element.children.data);
      break;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_COMMENT:
    case GUMBO_NODE_WHITESPACE:
      free(node->v.text.text);
      break;
    default:
      break;
  }
  free(node);
}

// gumbo_destroy_output frees the tree by recursion, one stack frame per level, so a deeply
// nested page would overflow the thread's stack. The nodes below the document go here in
// post-order without recursion; gumbo then frees the childless document and the output.
void destroyOutput(const GumboOptions& options, GumboOutput* output) {
  GumboNode* document = output->document;
  GumboVector& top = document->v.document.children;
  if (top.length > 0) {
    GumboNode* node = firstLeafBelow(static_cast<GumboNode*>(top.data[0]));
    while (node != document) {
      GumboNode* parent = node->parent;
      const unsigned next = static_cast<unsigned>(node->index_within_parent) + 1;
      freeNode(options, node);
      GumboVector* siblings = childrenOf(parent);
      node = next < siblings->length ? firstLeafBelow(static_cast<GumboNode*>(siblings->data[next]))
                                     : parent;
    }
    top.length = 0;
  }
  gumbo_destroy_output(&options, output);
}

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

// A tree in the arena goes with the arena's reset; one on the heap is freed node by node.
void HtmlDocument::release() {
  if (arena_ != nullptr) {
    arena_->reset();
  } else if (output_ != nullptr) {
    destroyOutput(*parseOptions(), output_);
  }
  output_ = nullptr;
  arena_ = nullptr;
}

HtmlNode HtmlDocument::root() const {
  return HtmlNode(output_->document);
}

}  // namespace waygate::search
