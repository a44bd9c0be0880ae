/*
 * Joins a reference to the parts of a base URL as text and appends the result to the caller's
 * string. append() first tries a strict parse; only when that fails does readLeniently() build an
 * escaped copy, which is parsed again. Both ways end in appendResolved(), which picks the parts to
 * take from the base and leaves dot segments to appendPath(). The scratch strings are members
 * overwritten by later calls, so one resolver must not be used by two threads at once.
 */
#include "proxy/reference_resolver.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <boost/url/parse.hpp>
#include <iterator>

#include "base/http_token.hpp"

namespace waygate::proxy {
namespace {

namespace urls = boost::urls;

// The schemes a browser's URL parser treats as special ("\" is "/" in their paths, "'" is
// escaped in their queries).
constexpr std::array<std::string_view, 6> kSpecialSchemes = {"http", "https", "ws",
                                                             "wss",  "ftp",   "file"};

// A "." or ".." segment can only start the path or follow a "/".
bool mayHoldDotSegments(std::string_view path) {
  // Errs towards true: "/.hidden" matches as well, which only costs a pass through the merge
  // buffer that leaves it unchanged.
  return path.starts_with('.') || path.find("/.") != std::string_view::npos;
}

// Removes the last segment and its "/" from what was appended to `out` since `start`.
void dropLastSegment(std::string& out, size_t start) {
  size_t slash = out.rfind('/');
  // `out` already holds the scheme and host, and perhaps earlier output, so the cut never goes
  // below `start`; a ".." above the root removes nothing more.
  out.resize(slash == std::string::npos || slash < start ? start : slash);
}

// RFC 3986 5.2.4, appending the result to `out`.
void appendWithoutDotSegments(std::string_view input, std::string& out) {
  size_t start = out.size();
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./") || input.starts_with("/./")) {
      // For "/./" the second slash stays, as the start of the next segment.
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      // The slash after the dots is kept too, so a final ".." leaves a directory: "/a/b/.." copies
      // "/a" and "/b", drops "/b", then appends "/" and gives "/a/".
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      dropLastSegment(out, start);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // The search starts at 1 so that a leading "/" travels with its segment. A segment is at
      // least one character long, so the loop ends.
      std::string_view segment = input.substr(0, input.find('/', 1));
      out.append(segment);
      input.remove_prefix(segment.size());
    }
  }
}

void appendQuery(bool present, std::string_view query, std::string& out) {
  // Presence is told apart from emptiness, so a reference ending in a bare "?" keeps it.
  if (present) {
    out.append("?").append(query);
  }
}

bool isAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
  return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Blanks and control characters, which a browser drops around a URL.
bool isControlOrSpace(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

// ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":" at the start.
bool startsWithScheme(std::string_view text) {
  if (text.empty() || !isAsciiAlpha(text.front())) {
    return false;
  }
  auto end = std::find_if_not(text.begin() + 1, text.end(), [](char c) {
    return isAsciiAlpha(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.';
  });
  return end != text.end() && *end == ':';
}

enum class Part { path, query, fragment };

// What RFC 3986 allows unescaped in the part (pchar, "/" and, after the path, "?"), less the "'"
// that browsers escape in the query of a web URL.
bool allowedAsIs(char c, Part part, bool specialScheme) {
  static constexpr std::string_view kMarks = "-._~!$&'()*+,;=:@/";
  if (isAsciiAlpha(c) || isAsciiDigit(c) || kMarks.find(c) != std::string_view::npos) {
    return !(c == '\'' && part == Part::query && specialScheme);
  }
  return c == '?' && part != Part::path;
}

}  // namespace

// Members are initialised in declaration order, so scheme_ must stay declared before
// specialScheme_, which reads it. The directory of "/live/index.m3u8" is "/live/"; a base with a
// host but no path gets "/", or "seg1.ts" would run into the host name.
ReferenceResolver::ReferenceResolver(const urls::url_view& base)
    : scheme_(base.scheme()),
      specialScheme_(std::any_of(kSpecialSchemes.begin(), kSpecialSchemes.end(),
                                 [&](std::string_view s) { return equalsIgnoreCase(s, scheme_); })),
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

void ReferenceResolver::append(std::string_view reference, std::string& out) {
  if (auto parsed = urls::parse_uri_reference(reference)) {
    if (reference.empty() || parsed->has_scheme()) {
      out.append(reference);
    } else {
      appendResolved(*parsed, out);
    }
    return;
  }
  if (!readLeniently(reference)) {
    out.append(reference);
    return;
  }
  auto lenient = urls::parse_uri_reference(lenient_);
  // The escaped copy can still fail to parse; the reference then goes out as it was written, not
  // as cleaned.
  if (!lenient || lenient->has_scheme()) {
    out.append(reference);
    return;
  }
  appendResolved(*lenient, out);
}

// A reference with its own host takes only the scheme from the base. One without a path, such as
// "?x=1", keeps the base's path, and the base's query only if it has none itself. A path starting
// with "/" replaces the whole base path, any other is put after the base's directory. The base's
// fragment is never used.
void ReferenceResolver::appendResolved(const urls::url_view& ref, std::string& out) {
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

void ReferenceResolver::appendPath(std::string_view directory, std::string_view path,
                                   std::string& out) {
  if (!mayHoldDotSegments(directory) && !mayHoldDotSegments(path)) {
    out.append(directory).append(path);
    return;
  }
  // Both halves are joined before dot segments go, since a ".." in the path may remove a segment
  // of the directory.
  merged_.assign(directory).append(path);
  appendWithoutDotSegments(merged_, out);
}

bool ReferenceResolver::readLeniently(std::string_view reference) {
  // The backward search stops at `first`, so a reference of nothing but blanks gives an empty
  // range.
  auto first = std::find_if_not(reference.begin(), reference.end(), isControlOrSpace);
  auto last =
      std::find_if_not(reference.rbegin(), std::make_reverse_iterator(first), isControlOrSpace)
          .base();
  cleaned_.clear();
  std::copy_if(first, last, std::back_inserter(cleaned_),
               [](char c) { return c != '\t' && c != '\n' && c != '\r'; });
  if (cleaned_.empty() || cleaned_.front() == '#' || startsWithScheme(cleaned_)) {
    return false;  // blank, a comment, or absolute
  }
  lenient_.clear();
  Part part = Part::path;
  for (size_t i = 0; i < cleaned_.size(); ++i) {
    char c = cleaned_[i];
    // Done before the tests below, so that "\\host\x" turns into "//host/x" and is caught as a
    // host of its own.
    if (part == Part::path && c == '\\' && specialScheme_) {
      c = '/';
    }
    // The part only moves forward: a second "?" in the query is plain data, and a "#" inside the
    // fragment is escaped as "%23".
    if ((part == Part::path && c == '?') || (part != Part::fragment && c == '#')) {
      part = c == '?' ? Part::query : Part::fragment;
      // A "%" stays only before two hex digits: "%2F" is kept, while "%zz" becomes "%25zz" and a
      // final "%" becomes "%25".
      lenient_.push_back(c);
    } else if (allowedAsIs(c, part, specialScheme_) ||
               (c == '%' && i + 2 < cleaned_.size() && isHexDigit(cleaned_[i + 1]) &&
                isHexDigit(cleaned_[i + 2]))) {
      lenient_.push_back(c);
    } else {
      // The cast keeps bytes above 0x7F from being formatted as negative numbers where char is
      // signed.
      fmt::format_to(std::back_inserter(lenient_), "%{:02X}", static_cast<unsigned char>(c));
    }
  }
  if (lenient_.starts_with("//")) {
    return false;  // a host of its own, which is not read leniently
  }
  // A first segment with a ":" would read as a scheme: "./" keeps it a path, resolving the same.
  if (lenient_.find(':') < lenient_.find_first_of("/?#")) {
    // "a b:c.ts" is "a%20b:c.ts" by now and becomes "./a%20b:c.ts"; appendPath() takes the "./"
    // out again.
    lenient_.insert(0, "./");
  }
  return true;
}

}  // namespace waygate::proxy
