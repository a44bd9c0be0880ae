/*
 * Reads and searches a gumbo tree through light views that own nothing, so nodes and returned
 * string views last no longer than the document. The searches rest on nextWithin, which steps
 * through a subtree in document order by parent links and sibling indexes, using no stack or
 * recursion. Class and tag tests are applied to the nodes it yields.
 */
#include "search/html_node.hpp"

#include <gumbo.h>

#include <cstring>

#include "search/gumbo_children.hpp"

namespace waygate::search {
namespace {

const GumboNode* childAt(const GumboVector& children, unsigned index) {
  return static_cast<const GumboNode*>(children.data[index]);
}

bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Compares whole tokens, not substrings: "photo_wrap big" holds "big" but not "photo".
bool hasClassToken(std::string_view classes, std::string_view name) {
  std::size_t at = 0;
  while (at < classes.size()) {
    while (at < classes.size() && isAsciiSpace(classes[at])) {
      ++at;
    }
    std::size_t end = at;
    while (end < classes.size() && !isAsciiSpace(classes[end])) {
      ++end;
    }
    // Trailing white space leaves an empty token, which must not match even an empty name.
    if (end > at && classes.substr(at, end - at) == name) {
      return true;
    }
    at = end;
  }
  return false;
}

// Folds A to Z in the first argument alone, so the second must already be lower case. Other bytes
// must be equal as they are.
bool equalsLowerCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != lower[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool HtmlNode::isElement() const {
  return node_->type == GUMBO_NODE_ELEMENT || node_->type == GUMBO_NODE_TEMPLATE;
}

bool HtmlNode::isText() const {
  return node_->type == GUMBO_NODE_TEXT || node_->type == GUMBO_NODE_WHITESPACE ||
         node_->type == GUMBO_NODE_CDATA;
}

std::string_view HtmlNode::textData() const {
  return isText() ? std::string_view(node_->v.text.text) : std::string_view();
}

bool HtmlNode::hasClass(std::string_view name) const {
  std::optional<std::string_view> classes = attribute("class");
  // Anything but an element has no attributes, so text and comments give false here.
  return classes && hasClassToken(*classes, name);
}

bool HtmlNode::hasTag(std::string_view name) const {
  if (!isElement()) {
    return false;
  }
  const GumboElement& element = node_->v.element;
  if (element.tag != GUMBO_TAG_UNKNOWN) {
    return name == gumbo_normalized_tagname(element.tag);
  }
  // Gumbo keeps no name for tags it does not know; read it from the start tag's source.
  GumboStringPiece source = element.original_tag;
  // Narrows the piece from the whole start tag to its name: <My-Tag x="1"> becomes My-Tag, still
  // in the source's case. It works on a copy, so the node keeps its original tag.
  gumbo_tag_from_original_text(&source);
  return equalsLowerCase(std::string_view(source.data, source.length), name);
}

std::optional<std::string_view> HtmlNode::attribute(std::string_view name) const {
  if (!isElement()) {
    return std::nullopt;
  }
  const GumboVector& attributes = node_->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
    if (name == attribute->name) {
      // An attribute with an empty value gives an empty view, which differs from the nullopt of a
      // missing one.
      return std::string_view(attribute->value);
    }
  }
  return std::nullopt;
}

void HtmlNode::appendText(std::string& out) const {
  // The walk below leaves out the starting node, so its own text is added first.
  out.append(textData());
  forEachDescendant([&out](HtmlNode node) { out.append(node.textData()); });
}

std::string HtmlNode::text() const {
  std::string out;
  appendText(out);
  return out;
}

std::vector<HtmlNode> HtmlNode::findByClass(std::string_view name) const {
  std::vector<HtmlNode> found;
  forEachDescendant([&](HtmlNode node) {
    if (node.hasClass(name)) {
      found.push_back(node);
    }
  });
  return found;
}

std::vector<HtmlNode> HtmlNode::findByTag(std::string_view name) const {
  return findByTag(std::span(this, 1), name);
}

std::optional<HtmlNode> HtmlNode::findFirstByClass(std::string_view name) const {
  // Steps through the tree by hand rather than with forEachDescendant, which cannot stop at the
  // first match.
  for (const GumboNode* node = nextWithin(node_, node_); node != nullptr;
       node = nextWithin(node, node_)) {
    if (HtmlNode(node).hasClass(name)) {
      return HtmlNode(node);
    }
  }
  return std::nullopt;
}

std::vector<HtmlNode> HtmlNode::findByTag(std::span<const HtmlNode> roots, std::string_view name) {
  std::vector<HtmlNode> found;
  const HtmlNode* lastSearched = nullptr;
  for (const HtmlNode& root : roots) {
    // In document order, a root below an earlier one is below the last one searched.
    if (lastSearched != nullptr && lastSearched->contains(root)) {
      continue;
    }
    lastSearched = &root;
    root.forEachDescendant([&](HtmlNode node) {
      if (node.hasTag(name)) {
        found.push_back(node);
      }
    });
  }
  return found;
}

bool HtmlNode::contains(HtmlNode other) const {
  // Climbs from the other node to the top of the tree, where the parent is null, so the cost is
  // the node's depth and not the subtree's size.
  for (const GumboNode* node = other.node_; node != nullptr; node = node->parent) {
    if (node == node_) {
      return true;
    }
  }
  return false;
}

// Passing the root as the node starts a walk. For a root with children A and B, and A1 below A,
// successive calls give A, A1, B, then null.
const GumboNode* HtmlNode::nextWithin(const GumboNode* node, const GumboNode* root) {
  if (const GumboVector* children = childrenOf(node); children != nullptr && children->length > 0) {
    return childAt(*children, 0);
  }
  // A node without children hands over to its next sibling, or to that of the nearest ancestor
  // that has one. Testing for the root before looking at siblings keeps the walk from leaving the
  // subtree, and from following the document's null parent. A childless root ends at once.
  for (; node != root; node = node->parent) {
    const GumboVector* siblings = childrenOf(node->parent);
    unsigned next = static_cast<unsigned>(node->index_within_parent) + 1;
    if (siblings != nullptr && next < siblings->length) {
      return childAt(*siblings, next);
    }
  }
  return nullptr;
}

}  // namespace waygate::search
