#include "base/url_redaction.hpp"

#include <gtest/gtest.h>

namespace waygate {
namespace {

struct RedactionCase {
  std::string url;
  std::string shown;
  std::string password;  // must not appear in what is shown; empty when there is none
};

TEST(UrlRedaction, PasswordsNeverShowUserNamesAndHostsDo) {
  const RedactionCase cases[] = {
      {"http://user:secret@127.0.0.1:7890", "http://user:***@127.0.0.1:7890", "secret"},
      {"socks5h://user@proxy.test:1080", "socks5h://user@proxy.test:1080", ""},
      {"http://proxy.test:3128", "http://proxy.test:3128", ""},
      {"", "", ""},
      {"http://user:s3cret@[2001:db8::1]:3128", "http://user:***@[2001:db8::1]:3128", "s3cret"},
      {"http://[::1]:3128", "http://[::1]:3128", ""},
      {"http://user@[::1]:3128", "http://user@[::1]:3128", ""},
      {"http://user:@proxy.test", "http://user:***@proxy.test", ""},
      // Characters of the password that a URL parser would take for the end of the user
      // information, or of the authority.
      {"http://user:p@ss:w@rd@proxy.test:3128", "http://user:***@proxy.test:3128", "ss:w@rd"},
      {"http://user:p%40ss@proxy.test", "http://user:***@proxy.test", "p%40ss"},
      {"http://user:pa/ss@proxy.test:3128", "http://user:***@proxy.test:3128", "pa/ss"},
      {"http://user:1/secret@proxy.test", "http://user:***@proxy.test", "1/secret"},
      {"http://user:se#cret@proxy.test", "http://user:***@proxy.test", "se#cret"},
      {"http://user:se?cret@proxy.test", "http://user:***@proxy.test", "se?cret"},
      // Texts that do not parse as URLs.
      {"user:secret@proxy.test:3128", "user:***@proxy.test:3128", "secret"},
      {"u:p://secret@proxy.test", "u:***@proxy.test", "p://secret"},
      {"http://user:secret@", "http://user:***@", "secret"},
      {"http://user:sec ret@pro xy", "http://user:***@pro xy", "sec ret"},
      // An "@" after the host, with no ":" before it, hides nothing.
      {"http://proxy.test/a@b", "http://proxy.test/a@b", ""},
  };
  for (const RedactionCase& c : cases) {
    const std::string shown = redactUrlPassword(c.url);
    EXPECT_EQ(shown, c.shown) << c.url;
    if (!c.password.empty()) {
      EXPECT_EQ(shown.find(c.password), std::string::npos) << c.url;
    }
  }
}

}  // namespace
}  // namespace waygate
