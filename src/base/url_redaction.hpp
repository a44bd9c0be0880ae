// URLs that may carry a password (the upstream proxy setting), made fit for logs and error texts.
#pragma once

#include <string>
#include <string_view>

namespace waygate {

// `url` with the password of its user information shown as "***":
// "http://user:secret@host:3128" -> "http://user:***@host:3128". A user name alone is kept. Works
// on the text, so that a setting that does not parse as a URL is redacted too: whatever follows
// the first ":" after the scheme's "//" up to the last "@" is hidden, even when a stray "/", "?",
// "#" or "@" inside the password would end the user information of a parsed URL early.
std::string redactUrlPassword(std::string_view url);

}  // namespace waygate
