#include "client/request_url.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <boost/url/parse.hpp>
#include <cctype>

#include "base/kept_storage.hpp"
#include "base/quoted_string.hpp"

namespace waygate::client {
namespace {

namespace urls = boost::urls;

// Room for a few escapes beyond the text's own length, so that most URLs are normalized without
// the buffer growing.
constexpr std::size_t kEscapeRoom = 32;
// The most room parseUrl keeps for normalizing the next URL.
constexpr std::size_t kKeptScratch = 4096;

// The bytes of `chars` as a table: every byte of a URL is tested, so a test is one load.
constexpr std::array<bool, 256> byteSet(std::string_view chars, std::string_view more = {}) {
  std::array<bool, 256> set{};
  for (std::string_view part : {chars, more}) {
    for (char c : part) {
      set[static_cast<unsigned char>(c)] = true;
    }
  }
  return set;
}

bool inSet(const std::array<bool, 256>& set, char c) {
  return set[static_cast<unsigned char>(c)];
}

constexpr std::string_view kLetterText = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::array<bool, 256> kLetters = byteSet(kLetterText);
constexpr std::array<bool, 256> kSchemeChars = byteSet(kLetterText, "0123456789+-.");
// Host characters as Go's net/url accepts them: letters, digits and this punctuation.
constexpr std::array<bool, 256> kHostChars = byteSet(kLetterText, "0123456789-._~!$&'()*+,;=[]:%");
constexpr std::array<bool, 256> kDigits = byteSet("0123456789");
constexpr std::array<bool, 256> kHexDigits = byteSet("0123456789abcdefABCDEF");
constexpr std::array<bool, 256> kAuthorityEnd = byteSet("/?#");

bool isSchemeChar(char c, bool first) {
  return inSet(first ? kLetters : kSchemeChars, c);
}

bool isHex(char c) {
  return inSet(kHexDigits, c);
}

// Bytes that may not appear raw in a URL but that people and servers write anyway.
constexpr std::array<bool, 256> kEscapedBytes = byteSet(" \"<>\\^`{|}");

constexpr bool needsEscape(unsigned char c) {
  return c >= 0x80 || kEscapedBytes[c];
}

// Bytes after the authority that go as they are: all but the fragment's start, the query's, an
// escape's and those needing one.
constexpr std::array<bool, 256> kPlainInRest = [] {
  std::array<bool, 256> set{};
  for (std::size_t c = 0; c < set.size(); ++c) {
    set[c] = c != '#' && c != '?' && c != '%' && !needsEscape(static_cast<unsigned char>(c));
  }
  return set;
}();

void appendEscaped(std::string& out, unsigned char c) {
  out += fmt::format("%{:02X}", c);
}

// The length of "scheme:" at the front of the text, 0 when it has none.
Result<std::size_t> schemeLength(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ':') {
      if (i == 0) {
        return Error{"missing protocol scheme"};
      }
      return i + 1;
    }
    if (!isSchemeChar(text[i], i == 0)) {
      return std::size_t{0};
    }
  }
  return std::size_t{0};
}

bool isHostChar(char c) {
  return inSet(kHostChars, c);
}

// Escapes in a host may only stand for bytes of 0x80 and above (RFC 3986 section 3.2.2, and Go's
// net/url): one that decodes to a NUL, a line break or any other ASCII byte would make the host
// that is checked, dialled, verified and written into a request line differ from one use to the
// next.
Status checkHostEscapes(std::string_view host) {
  for (std::size_t at = host.find('%'); at != std::string_view::npos; at = host.find('%', at + 1)) {
    const std::string_view escape = host.substr(at, 3);
    if (escape.size() < 3 || !isHex(escape[1]) || !isHex(escape[2]) ||
        std::string_view("01234567").find(escape[1]) != std::string_view::npos) {
      return Error{fmt::format("invalid URL escape {}", quoteString(escape))};
    }
  }
  return success();
}

Status checkAuthority(std::string_view authority) {
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    std::string_view port = authority.substr(colon);
    if (!std::all_of(port.begin() + 1, port.end(), [](char c) { return inSet(kDigits, c); })) {
      return Error{fmt::format("invalid port {} after host", quoteString(port))};
    }
    host = authority.substr(0, colon);
  }
  for (char c : host) {
    if (!isHostChar(c)) {
      return Error{
          fmt::format("invalid character {} in host name", quoteString(std::string_view(&c, 1)))};
    }
  }
  return checkHostEscapes(host);
}

// The host follows the last "@" of the authority, as in Go's net/url; an "@" before it belongs to
// the user information and is escaped, since RFC 3986 ends the user information at the first.
void appendEscapingUserinfoAt(std::string_view authority, std::string& out) {
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) {
    out.append(authority);
    return;
  }
  for (char c : authority.substr(0, at)) {
    out += c == '@' ? std::string_view("%40") : std::string_view(&c, 1);
  }
  out.append(authority.substr(at));
}

// Appends the rest after the authority, escaping what a forgiving reader accepts but RFC 3986
// does not.
Status appendEscapedRest(std::string_view rest, std::string& out) {
  bool inQuery = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // Most of a path goes as it is: such a run is copied at once.
    const std::size_t run = i;
    while (i < rest.size() && inSet(kPlainInRest, rest[i])) {
      ++i;
    }
    out.append(rest.substr(run, i - run));
    if (i == rest.size()) {
      break;
    }
    const auto c = static_cast<unsigned char>(rest[i]);
    if (c == '#') {
      break;
    }
    inQuery = inQuery || c == '?';
    if (c == '%' && !(i + 2 < rest.size() && isHex(rest[i + 1]) && isHex(rest[i + 2]))) {
      if (!inQuery) {
        return Error{fmt::format("invalid URL escape {}", quoteString(rest.substr(i, 3)))};
      }
      out += "%25";
    } else if (needsEscape(c)) {
      appendEscaped(out, c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return success();
}

// Writes the normalized text into `out`, which it clears first; true when it starts with a scheme.
Result<bool> normalizeInto(std::string_view text, std::string& out) {
  if (std::any_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return Error{"invalid control character in URL"};
  }
  auto scheme = schemeLength(text);
  if (!scheme) {
    return Error{scheme.error()};
  }
  out.clear();
  out.reserve(text.size() + kEscapeRoom);
  out.append(text.substr(0, *scheme));
  std::string_view rest = text.substr(*scheme);
  if (rest.starts_with("//")) {
    const auto end =
        std::find_if(rest.begin() + 2, rest.end(), [](char c) { return inSet(kAuthorityEnd, c); });
    const std::string_view authority =
        rest.substr(2, static_cast<std::size_t>(end - rest.begin()) - 2);
    if (auto ok = checkAuthority(authority); !ok) {
      return Error{ok.error()};
    }
    out.append("//");
    appendEscapingUserinfoAt(authority, out);
    rest.remove_prefix(2 + authority.size());
  }
  if (auto ok = appendEscapedRest(rest, out); !ok) {
    return Error{ok.error()};
  }
  return *scheme > 0;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

Result<urls::url> parseUrl(std::string_view text) {
  // The normalized text is needed only until the URL holds its copy: one buffer per thread
  // serves every call, and one grown by a rare long URL is not kept.
  thread_local std::string normalized;
  clearKeeping(normalized, kKeptScratch);
  const auto schemed = normalizeInto(text, normalized);
  if (!schemed) {
    return Error{schemed.error()};
  }
  // A text that starts with a scheme is a URI or nothing: the relative form is not tried for it.
  auto parsed = *schemed ? urls::parse_uri(normalized) : urls::parse_uri_reference(normalized);
  // Boost.URL 1.81 ends the authority where its grammar stops and takes the rest as the path,
  // even when that path does not start with "/" ("http://h:1:2/x" gives port 1 and path ":2/x"):
  // such a URL would name another host or port than the one the authority was checked for.
  if (!parsed || (parsed->has_authority() && !parsed->encoded_path().empty() &&
                  !parsed->encoded_path().starts_with('/'))) {
    return Error{fmt::format("invalid URL {}", quoteString(text))};
  }
  urls::url url(*parsed);
  if (url.has_scheme() && std::any_of(url.scheme().begin(), url.scheme().end(),
                                      [](unsigned char c) { return std::isupper(c); })) {
    url.set_scheme(lowerAscii(url.scheme()));
  }
  return url;
}

Status checkFetchable(const urls::url& url) {
  if (url.scheme() != "http" && url.scheme() != "https") {
    return Error{fmt::format("unsupported protocol scheme {}", quoteString(url.scheme()))};
  }
  if (url.encoded_host().empty()) {
    return Error{"no Host in request URL"};
  }
  if (url.has_port() && !url.port().empty() && url.port_number() == 0) {
    return Error{
        fmt::format("invalid port {} after host", quoteString(fmt::format(":{}", url.port())))};
  }
  return success();
}

Result<urls::url> resolveLocation(const urls::url& base, std::string_view location) {
  auto reference = parseUrl(location);
  if (!reference) {
    return Error{fmt::format("failed to parse Location header {}: {}", quoteString(location),
                             reference.error())};
  }
  urls::url resolved;
  if (auto ok = urls::resolve(base, *reference, resolved); !ok) {
    return Error{fmt::format("failed to parse Location header {}: {}", quoteString(location),
                             ok.error().message())};
  }
  resolved.remove_fragment();
  return resolved;
}

std::string hostOf(const urls::url& url) {
  if (url.host_type() == urls::host_type::ipv6) {
    return std::string(url.encoded_host_address());
  }
  return url.host();
}

std::uint16_t portOf(const urls::url& url) {
  if (url.has_port() && !url.port().empty()) {
    return url.port_number();
  }
  return url.scheme() == "https" ? 443 : 80;
}

std::string wireUrl(const urls::url& url) {
  std::string out = fmt::format("{}://{}", url.scheme(), url.encoded_host_and_port());
  const std::string_view path = url.encoded_path();
  out += path.empty() ? std::string_view("/") : path;
  if (url.has_query()) {
    out += '?';
    out += url.encoded_query();
  }
  return out;
}

std::string redactedUrl(const urls::url& url) {
  if (!url.has_password()) {
    return std::string(url.buffer());
  }
  urls::url out(url);
  out.set_encoded_password("***");
  return std::string(out.buffer());
}

std::string refererUrl(const urls::url& url) {
  urls::url out(url);
  out.remove_userinfo();
  out.remove_fragment();
  return std::string(out.buffer());
}

}  // namespace waygate::client
