// A loop's calls find the routes of origins they went to before; what makes a route differ (the
// origin, the egress check) keeps routes apart, and credentials are never kept.
#include "client/route_memo.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/proxy_client.hpp"
#include "client/request_url.hpp"
#include "client_fixture.hpp"

namespace waygate::client {
namespace {

class RouteMemoTest : public ClientFixture {
 protected:
  std::shared_ptr<const UpstreamRoute> route(const std::string& url, bool checkEgress = false) {
    auto parsed = parseUrl(url);
    EXPECT_TRUE(parsed.ok()) << url;
    return memo_.routeOf(*parsed, checkEgress);
  }

  Transport transport_ = createBaseTransport(dialer());
  RouteMemo memo_{transport_};
};

TEST_F(RouteMemoTest, AnOriginSeenBeforeHasItsRouteAndOthersTheirOwn) {
  const auto first = route("http://a.test:8080/one?x");
  EXPECT_EQ(route("http://a.test:8080/two").get(), first.get());
  EXPECT_EQ(first->key, routeOf(*parseUrl("http://a.test:8080/"), transport_, false).key);

  const struct {
    const char* url;
    bool checkEgress;
  } others[] = {
      {"http://a.test:8080/one", true},  // pooled apart from unchecked connections
      {"http://a.test:8081/one", false},
      {"https://a.test:8080/one", false},
      {"http://b.test:8080/one", false},
  };
  for (const auto& other : others) {
    const auto found = route(other.url, other.checkEgress);
    EXPECT_NE(found.get(), first.get()) << other.url;
    EXPECT_NE(found->key, first->key) << other.url;
    EXPECT_EQ(found->key, routeOf(*parseUrl(other.url), transport_, other.checkEgress).key)
        << other.url;
  }
}

// Credentials are not kept, nor the origins of a client's longest URLs.
TEST_F(RouteMemoTest, AUrlWithCredentialsOrALongerOriginThanAHostNameIsNotRemembered) {
  const auto first = route("http://user:secret@a.test/");
  EXPECT_NE(route("http://user:secret@a.test/").get(), first.get());
  EXPECT_EQ(first->key, route("http://a.test/")->key);

  const std::string longest = "https://" + std::string(253, 'h') + ":65535/";
  EXPECT_EQ(route(longest).get(), route(longest).get());
  const std::string longer = "https://" + std::string(254, 'h') + ":65535/";
  EXPECT_NE(route(longer).get(), route(longer).get());
}

TEST_F(RouteMemoTest, StartsOverWhenFullWhileHandedRoutesStayValid) {
  const auto first = route("http://origin-0.test/");
  for (std::size_t i = 1; i <= RouteMemo::kCapacity; ++i) {
    route("http://origin-" + std::to_string(i) + ".test/");
  }
  EXPECT_EQ(first->host, "origin-0.test");  // still held, though forgotten
  EXPECT_NE(route("http://origin-0.test/").get(), first.get());
}

}  // namespace
}  // namespace waygate::client
