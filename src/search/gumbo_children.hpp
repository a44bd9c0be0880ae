// The children of a gumbo node that can have any (a document, an element, a template); null for
// the other kinds. Const in, const out.
#pragma once

#include <gumbo.h>

namespace waygate::search {

template <typename Node>
auto childrenOf(Node* node) -> decltype(&node->v.element.children) {
  switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
      return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      return &node->v.element.children;
    default:
      return nullptr;
  }
}

}  // namespace waygate::search
