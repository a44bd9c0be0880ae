#include "search/html_document.hpp"

#include <gumbo.h>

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

}  // namespace

HtmlDocument HtmlDocument::parse(std::string_view html) {
  auto source = std::make_unique<const std::string>(html);
  GumboOutput* output = gumbo_parse_with_options(parseOptions(), source->data(), source->size());
  return HtmlDocument(std::move(source), output);
}

HtmlDocument::HtmlDocument(std::unique_ptr<const std::string> source, GumboOutput* output)
    : source_(std::move(source)), output_(output) {}

HtmlDocument::HtmlDocument(HtmlDocument&& other) noexcept
    : source_(std::move(other.source_)), output_(std::exchange(other.output_, nullptr)) {}

HtmlDocument& HtmlDocument::operator=(HtmlDocument&& other) noexcept {
  if (this != &other) {
    if (output_ != nullptr) {
      gumbo_destroy_output(parseOptions(), output_);
    }
    source_ = std::move(other.source_);
    output_ = std::exchange(other.output_, nullptr);
  }
  return *this;
}

HtmlDocument::~HtmlDocument() {
  if (output_ != nullptr) {
    gumbo_destroy_output(parseOptions(), output_);
  }
}

HtmlNode HtmlDocument::root() const {
  return HtmlNode(output_->document);
}

}  // namespace waygate::search
