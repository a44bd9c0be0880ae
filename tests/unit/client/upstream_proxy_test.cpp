#include "client/upstream_proxy.hpp"

#include <gtest/gtest.h>

#include "base/quoted_string.hpp"

namespace waygate::client {
namespace {

struct ProxyCase {
  const char* setting;
  const char* address;  // "" for direct connections
  const char* user;
  const char* password;

  friend void PrintTo(const ProxyCase& c, std::ostream* os) { *os << quoteString(c.setting); }
};

class ProxySetting : public testing::TestWithParam<ProxyCase> {};

TEST_P(ProxySetting, NamesTheProxyOrMeansDirect) {
  auto proxy = UpstreamProxy::parse(GetParam().setting);
  ASSERT_TRUE(proxy.ok()) << proxy.error();
  if (std::string(GetParam().address).empty()) {
    EXPECT_FALSE(proxy->has_value());
    return;
  }
  ASSERT_TRUE(proxy->has_value());
  EXPECT_EQ((*proxy)->address(), GetParam().address);
  EXPECT_EQ((*proxy)->user, GetParam().user);
  EXPECT_EQ((*proxy)->password, GetParam().password);
  EXPECT_EQ((*proxy)->hasCredentials, std::string(GetParam().user).size() > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProxySetting,
    testing::Values(ProxyCase{"", "", "", ""},
                    ProxyCase{"127.0.0.1:7890", "", "", ""},  // not a URL: direct
                    ProxyCase{"http://[::1", "", "", ""}, ProxyCase{"http://%zz/", "", "", ""},
                    ProxyCase{"http://proxy.test", "http://proxy.test:80", "", ""},
                    ProxyCase{"HTTPS://proxy.test", "https://proxy.test:443", "", ""},
                    ProxyCase{"socks5://proxy.test", "socks5://proxy.test:1080", "", ""},
                    ProxyCase{"socks5h://u%40x:p%3Aw@proxy.test:9050", "socks5h://proxy.test:9050",
                              "u@x", "p:w"},
                    ProxyCase{"http://user:@[::1]:3128", "http://[::1]:3128", "user", ""}));

TEST(UpstreamProxy, AUrlThatNamesNoUsableProxyIsAnError) {
  EXPECT_EQ(UpstreamProxy::parse("ftp://proxy.test").error(), "unsupported proxy scheme \"ftp\"");
  EXPECT_EQ(UpstreamProxy::parse("localhost:3128").error(),
            "unsupported proxy scheme \"localhost\"");
  EXPECT_FALSE(UpstreamProxy::parse("http://").ok());
}

// The setting is quoted in these errors, which reach logs and error objects: never its password.
TEST(UpstreamProxy, ErrorTextsQuoteTheSettingWithoutItsPassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://user:s3cret@:3128", "proxy URL \"http://user:***@:3128\" names no host"},
      {"http://user:s3cret@proxy.test:0",
       "invalid port in proxy URL \"http://user:***@proxy.test:0\""},
  };
  for (const auto& [setting, error] : cases) {
    auto proxy = UpstreamProxy::parse(setting);
    ASSERT_FALSE(proxy.ok()) << setting;
    EXPECT_EQ(proxy.error(), error);
  }
}

}  // namespace
}  // namespace waygate::client
