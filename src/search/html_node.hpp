// A read-only view of one node of a parsed HTML document (see HtmlDocument), with the selections
// the channel pages need: by exact class token, by tag name, first attribute by name, and text.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct GumboInternalNode;

namespace waygate::search {

class HtmlNode {
 public:
  explicit HtmlNode(const GumboInternalNode* node) : node_(node) {}

  // Element (including <template>) or a run of character data: text, white space or CDATA.
  // Comments and the document node are neither.
  bool isElement() const;
  bool isText() const;

  // The character data of a text node, entities decoded; empty for any other node.
  std::string_view textData() const;

  // Whether the element's "class" attribute, split at ASCII white space, holds `name` exactly
  // (case-sensitive).
  bool hasClass(std::string_view name) const;

  // Whether the element's tag name is `name`, given in lower case. Namespaces are not compared,
  // so "a" also finds an <a> inside <svg>.
  bool hasTag(std::string_view name) const;

  // The value of the element's first attribute named `name` (attribute names are lower case),
  // entities decoded.
  std::optional<std::string_view> attribute(std::string_view name) const;

  // Appends the character data of this node and of every node below it, in document order, with
  // nothing added between them. The contents of <title>, <script> and <style> count.
  void appendText(std::string& out) const;
  std::string text() const;

  // Elements below this node (never the node itself) in document order.
  std::vector<HtmlNode> findByClass(std::string_view name) const;
  std::vector<HtmlNode> findByTag(std::string_view name) const;
  std::optional<HtmlNode> findFirstByClass(std::string_view name) const;

  // Elements below any of `roots`, in document order, each once even where the roots nest.
  // The roots must be in document order, as every selection returns them.
  static std::vector<HtmlNode> findByTag(std::span<const HtmlNode> roots, std::string_view name);

  // Calls visit(HtmlNode) for every node below this one in document order, without recursion,
  // so that any depth of nesting is safe.
  template <typename Visit>
  void forEachDescendant(Visit&& visit) const {
    for (const GumboInternalNode* node = nextWithin(node_, node_); node != nullptr;
         node = nextWithin(node, node_)) {
      visit(HtmlNode(node));
    }
  }

  // Whether `other` is this node or below it.
  bool contains(HtmlNode other) const;

 private:
  // The node after `node` in document order that is still below `root`, or null.
  static const GumboInternalNode* nextWithin(const GumboInternalNode* node,
                                             const GumboInternalNode* root);

  const GumboInternalNode* node_;
};

}  // namespace waygate::search
