// Reading the URLs the client is asked to fetch and the "Location" values it follows. Parsing is
// as forgiving as browsers and Go's net/url are (spaces and non-ASCII characters in the path or
// query are percent-encoded, a fragment is dropped), and the errors read like theirs.
#pragma once

#include <boost/url/url.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace waygate::client {

// Parses an absolute or relative URL. The scheme is lower-cased; the fragment is dropped. Errors:
// "missing protocol scheme", "invalid control character in URL", `invalid URL escape "%zz"`,
// `invalid port ":x" after host`, `invalid character " " in host name`; a host whose escapes
// decode below 0x80 fails with `invalid URL escape "%00"` (as in Go), so every later use of a
// host sees no NUL, CR, LF or other ASCII byte that the host text did not show.
Result<boost::urls::url> parseUrl(std::string_view text);

// Only http and https URLs with a host can be fetched: `unsupported protocol scheme "ftp"`,
// "no Host in request URL".
Status checkFetchable(const boost::urls::url& url);

// A "Location" value resolved against the URL that answered with it.
Result<boost::urls::url> resolveLocation(const boost::urls::url& base, std::string_view location);

// The host without brackets, as it is dialed ("::1" for "[::1]").
std::string hostOf(const boost::urls::url& url);
// The explicit port, or 80 / 443 by scheme.
std::uint16_t portOf(const boost::urls::url& url);

// What goes on the wire: no user information, no fragment, "/" for an empty path.
std::string wireUrl(const boost::urls::url& url);
// The URL for error texts: a password shows as "***".
std::string redactedUrl(const boost::urls::url& url);
// The URL for a "Referer": without user name and password.
std::string refererUrl(const boost::urls::url& url);

}  // namespace waygate::client
