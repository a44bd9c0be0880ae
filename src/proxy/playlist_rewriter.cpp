/*
 * Rewrites a playlist that arrives in arbitrary pieces, line by line, with bounded buffering. The
 * caller hands over a piece with feed(), calls next() until it returns nothing, and calls finish()
 * once after the last piece. A line split between pieces waits in `partial_`; one longer than the
 * cap is passed through unaltered while `passing_` is set. Output is built in `out_`, which the
 * next call to next() or finish() clears, so each returned view must be used before that.
 */
#include "proxy/playlist_rewriter.hpp"

#include <algorithm>
#include <array>
#include <boost/url/parse.hpp>
#include <utility>

#include "base/http_token.hpp"
#include "proxy/route_target_encoding.hpp"

namespace waygate::proxy {
namespace {

// The tags whose attribute list carries a URI relative to the playlist, and that attribute.
struct UriTag {
  std::string_view tag;
  std::string_view attribute;
};

// Names are compared whole and in exact case, without the "#" and the colon. A tag missing from
// this table goes out unchanged, even when it holds a relative URI.
constexpr std::array<UriTag, 10> kTagsWithUri = {{{"EXT-X-KEY", "URI"},
                                                  {"EXT-X-SESSION-KEY", "URI"},
                                                  {"EXT-X-MAP", "URI"},
                                                  {"EXT-X-MEDIA", "URI"},
                                                  {"EXT-X-PART", "URI"},
                                                  {"EXT-X-PRELOAD-HINT", "URI"},
                                                  {"EXT-X-SESSION-DATA", "URI"},
                                                  {"EXT-X-I-FRAME-STREAM-INF", "URI"},
                                                  {"EXT-X-RENDITION-REPORT", "URI"},
                                                  {"EXT-X-CONTENT-STEERING", "SERVER-URI"}}};

// The URI attribute of a tag, or nothing when the tag carries none.
std::optional<std::string_view> uriAttributeOf(std::string_view tagName) {
  auto found = std::find_if(kTagsWithUri.begin(), kTagsWithUri.end(),
                            [&](const UriTag& entry) { return entry.tag == tagName; });
  if (found == kTagsWithUri.end()) {
    return std::nullopt;
  }
  return found->attribute;
}

// The UTF-8 byte-order mark, which some servers write before "#EXTM3U".
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view skipBlanks(std::string_view text) {
  // For text made up of blanks alone the search gives npos; the min turns that into the size, so
  // the result is empty and substr does not throw.
  return text.substr(std::min(text.find_first_not_of(" \t"), text.size()));
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// The quoted value of attribute `wanted` in an attribute list such as
//   METHOD=AES-128, URI="key.bin",IV=0x1
// where quoted values may hold commas and blanks may stand around names and after values;
// nothing when it is absent, unquoted or the list is malformed.
std::optional<std::string_view> findQuotedAttribute(std::string_view list,
                                                    std::string_view wanted) {
  // Each pass consumes one attribute and its comma. With METHOD=AES-128, URI="key.bin" the first
  // pass finds the comma at offset 7 and drops 8 bytes; the second skips the blank and returns
  // key.bin.
  while (!(list = skipBlanks(list)).empty()) {
    size_t equals = list.find('=');
    if (equals == std::string_view::npos) {
      return std::nullopt;
    }
    std::string_view name = withoutTrailingBlanks(list.substr(0, equals));
    list = skipBlanks(list.substr(equals + 1));
    size_t end = 0;
    if (list.starts_with('"')) {
      size_t close = list.find('"', 1);
      if (close == std::string_view::npos) {
        return std::nullopt;
      }
      if (name == wanted) {
        return list.substr(1, close - 1);
      }
      end = std::min(list.find_first_not_of(" \t", close + 1), list.size());
    } else {
      end = std::min(list.find(','), list.size());
    }
    // After a value only a comma or the end may follow: KEYFORMAT="a"x,URI="b" yields nothing.
    if (end < list.size() && list[end] != ',') {
      return std::nullopt;
    }
    // The last attribute has no comma, so end + 1 would lie past the end of the list without the
    // min.
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return std::nullopt;
}

// The URI attribute's value in a tag line such as #EXT-X-MAP:URI="init.mp4", as a part of it.
std::optional<std::string_view> findTagUri(std::string_view line) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  // The substring leaves out the first character, so the line must begin with "#".
  std::optional<std::string_view> attribute = uriAttributeOf(line.substr(1, colon - 1));
  if (!attribute) {
    return std::nullopt;
  }
  return findQuotedAttribute(line.substr(colon + 1), *attribute);
}

bool isHttpUrl(std::string_view text) {
  // The whole text must parse as a URI with a scheme, so an entry that stayed relative or is
  // malformed gives false.
  const auto scheme = boost::urls::parse_uri(text);
  return scheme.has_value() && (scheme->scheme_id() == boost::urls::scheme::http ||
                                scheme->scheme_id() == boost::urls::scheme::https);
}

}  // namespace

PlaylistRewriter::PlaylistRewriter(std::string base, std::size_t lineCap, std::size_t outputStep)
    : base_(std::move(base)), lineCap_(lineCap), outputStep_(outputStep) {
  // Parses the member and not the parameter, which has been moved from; the parsed view refers to
  // the characters it was made from.
  if (auto parsed = boost::urls::parse_uri(base_)) {
    resolver_.emplace(*parsed);
  }
}

// Applies to lines rewritten from now on, so it belongs before the first next(). An empty prefix
// means entries are resolved but not routed.
void PlaylistRewriter::routeEntriesThrough(std::string prefix) {
  prefix_ = std::move(prefix);
}

void PlaylistRewriter::feed(std::string_view input) {
  // Keeps only a view: the piece must outlive the next() calls that drain it, and input not yet
  // drained is lost when another piece is fed.
  input_ = input;
}

std::string_view PlaylistRewriter::next() {
  out_.clear();
  if (!resolver_) {
    // With a base that is not an absolute URL, the whole piece goes out untouched and the
    // following call returns nothing.
    return std::exchange(input_, {});
  }
  // The size is looked at between lines, so a step can exceed `outputStep_` by what the last
  // rewritten line added.
  while (!input_.empty() && out_.size() < outputStep_) {
    if (passing_) {
      passLongLine();
      continue;
    }
    const size_t feed = input_.find('\n');
    const size_t lineSize = std::min(feed, input_.size());
    // With a cap of 10, 8 bytes held and 3 more make 11: the held bytes go out as they are and
    // passLongLine() sends the rest. Clearing `firstLine_` keeps the following line from being
    // taken for the first.
    if (partial_.size() + lineSize > lineCap_) {
      out_.append(partial_);
      passing_ = true;
      firstLine_ = false;
    } else if (feed == std::string_view::npos) {
      // The unfinished line is copied because the piece may be gone by the next feed(); `continue`
      // skips the clear below, which would discard it.
      partial_.append(input_);
      input_ = {};
      continue;
    } else if (partial_.empty()) {
      // A line that lies whole within the piece is rewritten in place, without a copy into
      // `partial_`.
      rewriteLine(input_.substr(0, feed));
      input_.remove_prefix(feed + 1);
      out_.push_back('\n');
    } else {
      partial_.append(input_.substr(0, feed));
      input_.remove_prefix(feed + 1);
      rewriteLine(partial_);
      out_.push_back('\n');
    }
    partial_.clear();
  }
  return out_;
}

// Sends a last line that had no line feed, and adds none. An overlong line has nothing left to
// send here, since its bytes went out as they came.
std::string_view PlaylistRewriter::finish() {
  out_.clear();
  if (resolver_ && !passing_ && !partial_.empty()) {
    rewriteLine(partial_);
  }
  partial_.clear();
  passing_ = false;
  return out_;
}

void PlaylistRewriter::passLongLine() {
  const size_t feed = input_.find('\n');
  const size_t lineRest = feed == std::string_view::npos ? input_.size() : feed + 1;
  // The loop in next() runs this only while `out_` is below the step size, so the subtraction
  // cannot wrap.
  const size_t take = std::min(lineRest, outputStep_ - out_.size());
  out_.append(input_.substr(0, take));
  input_.remove_prefix(take);
  // The line is over only when its line feed was taken: with 10 bytes left and room for 4, or with
  // no line feed in the input, passing goes on.
  passing_ = take < lineRest || feed == std::string_view::npos;
}

void PlaylistRewriter::rewriteLine(std::string_view line) {
  // The exchange comes first so that the flag is cleared whether or not a mark is there. A mark
  // left in place would hide the "#" and make the line look like an entry.
  if (std::exchange(firstLine_, false) && line.starts_with(kByteOrderMark)) {
    line.remove_prefix(kByteOrderMark.size());
  }
  const bool carriageReturn = line.ends_with('\r');
  if (carriageReturn) {
    line.remove_suffix(1);
  }
  if (line.empty()) {
    // nothing to rewrite
  } else if (line.front() != '#') {
    appendEntry(line);
  } else if (std::optional<std::string_view> uri = findTagUri(line)) {
    // The URI is a view into the line, so the pointer difference is its offset: 16 in
    // #EXT-X-MAP:URI="init.mp4", with 8 bytes replaced and the closing quote kept.
    auto start = static_cast<size_t>(uri->data() - line.data());
    out_.append(line.substr(0, start));
    appendEntry(*uri);
    out_.append(line.substr(start + uri->size()));
  } else {
    out_.append(line);
  }
  if (carriageReturn) {
    out_.push_back('\r');
  }
}

void PlaylistRewriter::appendEntry(std::string_view reference) {
  if (prefix_.empty()) {
    resolver_->append(reference, out_);
    return;
  }
  // Resolved apart from `out_`, because the prefix must come first and depends on the resolved
  // scheme; a "data:" entry goes out without it.
  resolved_.clear();
  resolver_->append(reference, resolved_);
  if (!isHttpUrl(resolved_)) {
    out_.append(resolved_);
    return;
  }
  // The route reads its targets' schemes in lower case only.
  const auto colon = resolved_.find(':');
  std::transform(resolved_.begin(), resolved_.begin() + static_cast<std::ptrdiff_t>(colon),
                 resolved_.begin(), toLowerAscii);
  out_.append(prefix_);
  appendRouteTarget(resolved_, out_);
}

}  // namespace waygate::proxy
