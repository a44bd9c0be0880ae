// A parsed HTML document. Parsing follows the HTML5 tree construction of browsers (gumbo): bytes
// are taken as UTF-8 without any character-set detection, invalid sequences become U+FFFD,
// malformed markup never fails, character references are decoded in text and attribute values
// (but not inside raw-text elements such as <script> and <style>), and tag and attribute names
// are lower-cased.
//
// One difference from a browser remains: gumbo builds the tree as with scripting disabled, so
// the contents of <noscript> are parsed as markup instead of being kept as one text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "search/html_node.hpp"

struct GumboInternalOutput;

namespace waygate::search {

// A document must be destroyed on the thread that parsed it.
class HtmlDocument {
 public:
  // Never fails: any byte sequence gives a document.
  static HtmlDocument parse(std::string_view html);

  HtmlDocument(HtmlDocument&& other) noexcept;
  HtmlDocument& operator=(HtmlDocument&& other) noexcept;
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;
  ~HtmlDocument();

  // The document node; valid for the lifetime of this object.
  HtmlNode root() const;

 private:
  class Arena;
  HtmlDocument(std::unique_ptr<const std::string> source, GumboInternalOutput* output,
               Arena* arena);
  void release();

  // Gumbo's tree points into the source (names of unknown tags), so the document keeps a copy
  // at a fixed address.
  std::unique_ptr<const std::string> source_;
  GumboInternalOutput* output_;
  Arena* arena_;  // holds the tree, or null when gumbo allocated it from the heap
};

}  // namespace waygate::search
