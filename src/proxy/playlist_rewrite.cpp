#include "proxy/playlist_rewrite.hpp"

#include <algorithm>
#include <array>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace waygate::proxy {
namespace {

namespace urls = boost::urls;

// The tags whose attribute list carries a URI attribute relative to the playlist.
constexpr std::array<std::string_view, 9> kTagsWithUri = {"EXT-X-KEY",
                                                          "EXT-X-SESSION-KEY",
                                                          "EXT-X-MAP",
                                                          "EXT-X-MEDIA",
                                                          "EXT-X-PART",
                                                          "EXT-X-PRELOAD-HINT",
                                                          "EXT-X-SESSION-DATA",
                                                          "EXT-X-I-FRAME-STREAM-INF",
                                                          "EXT-X-RENDITION-REPORT"};

// A "." or ".." segment can only start the path or follow a "/".
bool mayHoldDotSegments(std::string_view path) {
  return path.starts_with('.') || path.find("/.") != std::string_view::npos;
}

// Removes the last segment and its "/" from what was appended to `out` since `start`.
void dropLastSegment(std::string& out, size_t start) {
  size_t slash = out.rfind('/');
  out.resize(slash == std::string::npos || slash < start ? start : slash);
}

// RFC 3986 5.2.4, appending the result to `out`.
void appendWithoutDotSegments(std::string_view input, std::string& out) {
  size_t start = out.size();
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./") || input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      dropLastSegment(out, start);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      std::string_view segment = input.substr(0, input.find('/', 1));
      out.append(segment);
      input.remove_prefix(segment.size());
    }
  }
}

// Resolves references against one base by RFC 3986 5.2, working on the text of the parts so
// that everything stays as written. (Boost.URL 1.81's own resolve() decodes escapes such as
// "%2F" in the path, which changes the path's segments, and keeps ".." above the root.)
class ReferenceResolver {
 public:
  explicit ReferenceResolver(const urls::url_view& base)
      : scheme_(base.scheme()),
        hasAuthority_(base.has_authority()),
        authority_(base.encoded_authority()),
        path_(base.encoded_path()),
        hasQuery_(base.has_query()),
        query_(base.encoded_query()) {
    size_t slash = path_.rfind('/');
    directory_ = slash == std::string_view::npos ? std::string_view() : path_.substr(0, slash + 1);
    if (hasAuthority_ && path_.empty()) {
      directory_ = "/";
    }
  }

  // Appends the reference resolved against the base, or unchanged when it is empty, already
  // has a scheme, or is not a valid URI reference.
  void append(std::string_view reference, std::string& out) {
    auto parsed = urls::parse_uri_reference(reference);
    if (reference.empty() || !parsed || parsed->has_scheme()) {
      out.append(reference);
      return;
    }
    const urls::url_view& ref = *parsed;
    out.append(scheme_).push_back(':');
    if (ref.has_authority()) {
      out.append("//").append(ref.encoded_authority());
      appendPath({}, ref.encoded_path(), out);
      appendQuery(ref.has_query(), ref.encoded_query(), out);
    } else {
      if (hasAuthority_) {
        out.append("//").append(authority_);
      }
      if (ref.encoded_path().empty()) {
        out.append(path_);
        appendQuery(ref.has_query() || hasQuery_,
                    ref.has_query() ? std::string_view(ref.encoded_query()) : query_, out);
      } else {
        bool absolute = ref.encoded_path().starts_with('/');
        appendPath(absolute ? std::string_view() : directory_, ref.encoded_path(), out);
        appendQuery(ref.has_query(), ref.encoded_query(), out);
      }
    }
    if (ref.has_fragment()) {
      out.append("#").append(ref.encoded_fragment());
    }
  }

 private:
  void appendPath(std::string_view directory, std::string_view path, std::string& out) {
    if (!mayHoldDotSegments(directory) && !mayHoldDotSegments(path)) {
      out.append(directory).append(path);
      return;
    }
    merged_.assign(directory).append(path);
    appendWithoutDotSegments(merged_, out);
  }

  static void appendQuery(bool present, std::string_view query, std::string& out) {
    if (present) {
      out.append("?").append(query);
    }
  }

  std::string_view scheme_;
  bool hasAuthority_;
  std::string_view authority_;
  std::string_view path_;
  std::string_view directory_;  // the path up to its last "/"
  bool hasQuery_;
  std::string_view query_;
  std::string merged_;
};

bool carriesUriAttribute(std::string_view tagName) {
  return std::find(kTagsWithUri.begin(), kTagsWithUri.end(), tagName) != kTagsWithUri.end();
}

// The quoted value of attribute `wanted` in an attribute list such as
//   METHOD=AES-128,URI="key.bin",IV=0x1
// where quoted values may hold commas; nothing when it is absent, unquoted or the list is
// malformed.
std::optional<std::string_view> findQuotedAttribute(std::string_view list,
                                                    std::string_view wanted) {
  while (!list.empty()) {
    size_t equals = list.find('=');
    if (equals == std::string_view::npos) {
      return std::nullopt;
    }
    std::string_view name = list.substr(0, equals);
    list.remove_prefix(equals + 1);
    size_t end = 0;
    if (list.starts_with('"')) {
      size_t close = list.find('"', 1);
      if (close == std::string_view::npos) {
        return std::nullopt;
      }
      if (name == wanted) {
        return list.substr(1, close - 1);
      }
      end = close + 1;
    } else {
      end = std::min(list.find(','), list.size());
    }
    if (end < list.size() && list[end] != ',') {
      return std::nullopt;
    }
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return std::nullopt;
}

// The URI attribute's value in a tag line such as #EXT-X-MAP:URI="init.mp4", as a part of it.
std::optional<std::string_view> findTagUri(std::string_view line) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos || !carriesUriAttribute(line.substr(1, colon - 1))) {
    return std::nullopt;
  }
  return findQuotedAttribute(line.substr(colon + 1), "URI");
}

// Appends one line, given without its "\r" and line feed.
void rewriteLine(std::string_view line, ReferenceResolver& resolver, std::string& out) {
  if (line.empty()) {
    return;
  }
  if (line.front() != '#') {
    resolver.append(line, out);
    return;
  }
  std::optional<std::string_view> uri = findTagUri(line);
  if (!uri) {
    out.append(line);
    return;
  }
  auto start = static_cast<size_t>(uri->data() - line.data());
  out.append(line.substr(0, start));
  resolver.append(*uri, out);
  out.append(line.substr(start + uri->size()));
}

}  // namespace

std::string replaceRelativePathsInM3U8(std::string_view content, std::string_view base) {
  auto parsedBase = urls::parse_uri(base);
  if (!parsedBase) {
    return std::string(content);
  }
  ReferenceResolver resolver(*parsedBase);
  std::string out;
  // Relative entries usually grow by about the length of the base; past this the string grows
  // on its own.
  out.reserve(2 * content.size() + base.size());
  size_t pos = 0;
  while (true) {
    size_t feed = content.find('\n', pos);
    std::string_view line = content.substr(pos, feed == std::string_view::npos ? feed : feed - pos);
    bool carriageReturn = line.ends_with('\r');
    if (carriageReturn) {
      line.remove_suffix(1);
    }
    rewriteLine(line, resolver, out);
    if (carriageReturn) {
      out.push_back('\r');
    }
    if (feed == std::string_view::npos) {
      return out;
    }
    out.push_back('\n');
    pos = feed + 1;
  }
}

}  // namespace waygate::proxy
