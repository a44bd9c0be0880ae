#include "dns/cached_resolver.hpp"

#include <gtest/gtest.h>

#include <map>

#include "dns/cached_dialer.hpp"
#include "fakes/run_awaitable.hpp"

namespace waygate::dns {
namespace {

namespace asio = boost::asio;
using Strings = std::vector<std::string>;

// Answers from a table and counts what it was asked.
class TableResolver : public DnsResolver {
 public:
  explicit TableResolver(std::map<std::string, Strings> answers) : answers_(std::move(answers)) {}

  asio::awaitable<Result<Strings>> LookupHost(std::string host, Deadline) const override {
    ++asked_[host];
    auto it = answers_.find(host);
    if (it == answers_.end()) {
      co_return Error{"lookup " + host + " on 192.0.2.53:53: no such host"};
    }
    co_return it->second;
  }

  int asked(const std::string& host) const { return asked_[host]; }

 private:
  std::map<std::string, Strings> answers_;
  mutable std::map<std::string, int> asked_;
};

class CachedResolverTest : public testing::Test {
 protected:
  Result<Strings> lookup(const std::string& host) {
    return fakes::runAwaitable(io_, cached_->LookupHost(host, kNoDeadline));
  }
  Result<std::string> dial(const std::string& host) {
    return fakes::runAwaitable(io_, CachedDialer(cached_).addressFor(host, kNoDeadline));
  }

  asio::io_context io_;
  DNSCache cache_;
  std::shared_ptr<TableResolver> resolver_ = std::make_shared<TableResolver>(
      std::map<std::string, Strings>{{"a.test", {"192.0.2.1", "192.0.2.2"}}, {"none.test", {}}});
  std::shared_ptr<const CachedResolver> cached_ =
      std::make_shared<const CachedResolver>(cache_, resolver_);
};

TEST_F(CachedResolverTest, AsksOnceAndThenAnswersFromTheCache) {
  EXPECT_EQ(*lookup("a.test"), (Strings{"192.0.2.1", "192.0.2.2"}));
  EXPECT_EQ(*lookup("a.test"), (Strings{"192.0.2.1", "192.0.2.2"}));
  EXPECT_EQ(resolver_->asked("a.test"), 1);
}

TEST_F(CachedResolverTest, FailuresAreNeverStored) {
  EXPECT_FALSE(lookup("nx.test").ok());
  EXPECT_FALSE(lookup("nx.test").ok());
  EXPECT_EQ(resolver_->asked("nx.test"), 2);
  EXPECT_EQ(cache_.size(), 0u);
}

TEST_F(CachedResolverTest, DialingUsesTheFirstAddressAndLeavesLiteralsAlone) {
  EXPECT_EQ(*dial("a.test"), "192.0.2.1");
  EXPECT_EQ(*dial("192.0.2.9"), "192.0.2.9");
  EXPECT_EQ(*dial("2001:db8::9"), "2001:db8::9");
  EXPECT_EQ(resolver_->asked("192.0.2.9") + resolver_->asked("2001:db8::9"), 0);
  EXPECT_EQ(dial("nx.test").error(), "dial tcp: lookup nx.test on 192.0.2.53:53: no such host");
  EXPECT_EQ(dial("none.test").error(), "dial tcp: lookup none.test: no such host");
}

}  // namespace
}  // namespace waygate::dns
