// Resolution of the URI references a playlist holds against the URL it was fetched from.
#pragma once

#include <boost/url/url_view.hpp>
#include <string>
#include <string_view>

namespace waygate::proxy {

// Resolves references against one base by RFC 3986 5.2, working on the text of the parts so that
// everything stays as written. (Boost.URL 1.81's own resolve() decodes escapes such as "%2F" in
// the path, which changes the path's segments, and keeps ".." above the root.)
//
// A reference that is not a strict RFC 3986 one is first read as a browser's URL parser reads it
// against a web base: blanks and control characters around it dropped, tabs and line breaks in it
// dropped, "\" in the path taken for "/", and what RFC 3986 does not allow where it stands
// percent-encoded (spaces, UTF-8, a "%" that starts no escape, "<", "|" ...). Browsers leave a
// stray "%", "|", "^" and the brackets as they are; they are encoded here too so that the result
// is a URI, which a server decodes to the same bytes.
class ReferenceResolver {
 public:
  // `base` must outlive the resolver.
  explicit ReferenceResolver(const boost::urls::url_view& base);

  // Appends the reference resolved against the base, or unchanged when it is empty, already has
  // a scheme, starts with "//" or "#" once read leniently, or is blank.
  void append(std::string_view reference, std::string& out);

 private:
  void appendResolved(const boost::urls::url_view& reference, std::string& out);
  void appendPath(std::string_view directory, std::string_view path, std::string& out);
  // Reads a reference that is not a strict one as a browser would, into lenient_; false when
  // there is nothing to resolve.
  bool readLeniently(std::string_view reference);

  std::string_view scheme_;
  bool specialScheme_;  // http, https, ws, wss, ftp or file: "\" is a path separator
  bool hasAuthority_;
  std::string_view authority_;
  std::string_view path_;
  std::string_view directory_;  // the path up to its last "/"
  bool hasQuery_;
  std::string_view query_;
  std::string merged_;   // a directory and a path, before dot segments are removed
  std::string cleaned_;  // a reference without surrounding blanks, tabs and line breaks
  std::string lenient_;  // the same, percent-encoded where RFC 3986 wants it
};

}  // namespace waygate::proxy
