// Rewriting of an HLS playlist as it streams, so that a player that loads it through the proxy
// finds every segment, key and sub-playlist at its real address.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "proxy/reference_resolver.hpp"

namespace waygate::proxy {

// Resolves every relative URI of the playlist against `base`, the URL the playlist was fetched
// from, by RFC 3986 (as players do): in a playlist at "https://example.org/live/index.m3u8" the
// line "seg1.ts" becomes "https://example.org/live/seg1.ts" and "/abs/seg1.ts" becomes
// "https://example.org/abs/seg1.ts".
//
// Lines are split at "\n"; a "\r" before it is kept after the rewritten line. A UTF-8
// byte-order mark at the start of the playlist is dropped. URI lines are resolved. The quoted URI
// attribute of the tags that carry one (EXT-X-KEY, EXT-X-MAP, EXT-X-MEDIA, ..., and SERVER-URI of
// EXT-X-CONTENT-STEERING) is resolved the same way; blanks around attribute names and after values
// are allowed. A URI that is not a strict RFC 3986 reference is percent-encoded as a browser would
// first (see ReferenceResolver). Everything else stays byte for byte: empty and blank lines,
// comments and other tags, URIs that already have a scheme ("https://...", "skd://...",
// "data:..."), and lines longer than the line cap. When `base` is not an absolute URL the
// playlist passes unchanged.
//
// The playlist is fed in pieces as it arrives, split anywhere; the output is the same however it
// was split. Memory stays bounded: a line is held only until its line feed arrives and at most
// `lineCap` bytes of it (a longer line cannot be a URI worth resolving: it passes through as it
// comes), and the output is handed out in steps of about `outputStep` bytes (one rewritten line
// is never split, so a step may exceed it by one line).
class PlaylistRewriter {
 public:
  static constexpr std::size_t kLineCap = std::size_t{1} << 20;
  static constexpr std::size_t kOutputStep = std::size_t{64} * 1024;

  explicit PlaylistRewriter(std::string base, std::size_t lineCap = kLineCap,
                            std::size_t outputStep = kOutputStep);
  PlaylistRewriter(const PlaylistRewriter&) = delete;
  PlaylistRewriter& operator=(const PlaylistRewriter&) = delete;

  // From now on every entry that resolves to an http(s) URL, relative or absolute as written,
  // becomes `prefix` (a path or URL of this proxy's playlist route, ending in "/") followed by
  // that URL in the route's own encoding (route_target_encoding.hpp), so that a browser player
  // fetches it through the proxy too. Entries of other schemes ("skd://", "data:") stay as they
  // are.
  void routeEntriesThrough(std::string prefix);

  // The next piece of the playlist. It must stay valid until next() returns empty.
  void feed(std::string_view input);
  // The next rewritten step, valid until the next call; empty when the fed input is used up. A
  // line without its line feed yet is held back.
  std::string_view next();
  // At the end of the playlist (after next() returned empty): the held-back last line, rewritten.
  std::string_view finish();

 private:
  // Appends one line (without its line feed) rewritten to out_.
  void rewriteLine(std::string_view line);
  // Appends one entry (a URI line or attribute value) rewritten to out_.
  void appendEntry(std::string_view reference);
  // Hands on the rest of a line past the cap, up to and with its line feed, within the step.
  void passLongLine();

  std::string base_;
  std::size_t lineCap_;
  std::size_t outputStep_;
  std::optional<ReferenceResolver> resolver_;
  std::string_view input_;  // fed, not yet rewritten
  std::string partial_;     // the start of a line whose line feed has not arrived
  bool passing_ = false;    // a line past the cap is being handed on as it comes
  bool firstLine_ = true;   // no line was rewritten yet
  std::string out_;
  std::string prefix_;    // of every http(s) entry; empty: none
  std::string resolved_;  // an entry resolved, before the prefix goes in front of it
};

}  // namespace waygate::proxy
