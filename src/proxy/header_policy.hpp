// Which headers the web proxy passes on, adds or replaces between a client and an upstream, and
// which upstream answers count as HLS playlists.
#pragma once

#include <string>
#include <string_view>

#include "base/field_list.hpp"
#include "base/header_map.hpp"

namespace waygate::proxy {

// The target unchanged when it begins with "http://" or "https://" (exact case), otherwise
// scheme + "://" + target, where scheme is the one the incoming request-target carried. For an
// ordinary client that scheme is empty, so "example.org/x", "ftp://h/f" and "HTTP://h/" become
// "://example.org/x" and so on, which fail when parsed as a URL.
std::string ensureProtocol(std::string target, std::string_view scheme);

// "Cache-Control: no-store", replacing any value.
void setNoCacheHeaders(HeaderMap& headers);

// Open cross-origin access, replacing any values: Access-Control-Allow-Origin "*",
// Access-Control-Allow-Methods "GET, POST, PUT, DELETE", Access-Control-Allow-Headers "*".
void setCorsHeaders(HeaderMap& headers);

// Connection, Keep-Alive, Transfer-Encoding, TE, Trailer, Upgrade and Proxy-Connection: headers
// that describe one connection and are never relayed to the other side (any case).
bool isHopByHopHeader(std::string_view name);
// As above, and also true for every header that the Connection header of `message` names
// ("Connection: close, X-Session" makes X-Session hop-by-hop).
bool isHopByHopHeader(std::string_view name, const HeaderMap& message);
// The same rule, for a message whose Connection values are `connection` (null: none).
bool isHopByHopHeader(std::string_view name, const HeaderMap::Values* connection);

// Puts the upstream answer's headers on the client response: each upstream header replaces the
// response's values of that name with all of its own values, in order. Hop-by-hop headers are
// left out (the server frames the response itself), and so are empty values; a header whose
// values are all empty is not sent. A response with no headers yet takes the upstream's map over,
// texts and all, rather than copying it.
void copyResponseHeaders(HeaderMap upstream, HeaderMap& response);

// The most fields of an upstream answer that relayAnswerFields takes on: it looks for the earlier
// fields of a name at each field, which a long head would make costly.
inline constexpr std::size_t kRelayedFieldLimit = 32;

// The upstream answer's fields as the client gets them: exactly what copyResponseHeaders onto an
// empty response, then setNoCacheHeaders and setCorsHeaders would render, without building a
// map. Hop-by-hop fields and empty values are left out; the values of a name go together where
// the name first came; "Cache-Control: no-store" and the CORS set stand in place of the
// upstream's own, or follow the rest. False, with `fields` unchanged, for a head of more than
// kRelayedFieldLimit fields.
bool relayAnswerFields(FieldList& fields);
// A map of the fields, as the outbound client would have built it.
HeaderMap headerMapOf(const FieldList& fields);

// Removes Content-Length, Content-Encoding, ETag, Content-MD5, Digest and Accept-Ranges: for a
// body the proxy decoded or rewrote, they would describe the upstream's bytes, not the ones sent.
void removeUpstreamBodyHeaders(HeaderMap& headers);

// Every Content-Encoding value of a message joined into one list, in order: the codings in the
// order they were applied.
std::string contentCodings(const HeaderMap& headers);

// True when a Content-Type value names an HLS playlist: it contains
// "application/vnd.apple.mpegurl" or "application/x-mpegurl", in any letter case.
bool isPlaylistContentType(std::string_view contentType);

}  // namespace waygate::proxy
