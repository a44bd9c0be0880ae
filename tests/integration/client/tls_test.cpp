// HTTPS targets: certificates are verified against the system store plus the configured CA
// file, for the host name of the URL.
#include "client_fixture.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/test_certificates.hpp"

namespace waygate::client {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;
using fakes::TestCertificates;

class Tls : public ClientFixture {
 protected:
  Tls() {
    // All three names lead to loopback, so a failure in these tests comes from TLS and not from
    // the lookup.
    for (const char* name : {"secure.test", "wrong.test", "plain.test"}) {
      dns_.setAddresses(name, {"127.0.0.1"});
    }
    secure_.fallback([](const FakeRequest& r) { return FakeResponse::text(200, r.path()); });
    plain_.fallback(
        [](const FakeRequest& r) { return FakeResponse::text(200, r.header("Referer")); });
  }

  // The certificate covers secure.test and the literal address. Leaving wrong.test out is what
  // makes the host name check fail later.
  FakeHttpServer secure_{FakeHttpServer::Options{true, {"secure.test", "127.0.0.1"}}};
  FakeHttpServer plain_;
  const std::string caFile_ = TestCertificates::authority().caFile();
};

TEST_F(Tls, ACertificateOfATrustedAuthorityForTheHost) {
  HttpClient c = client(HttpClient::kTimeout, caFile_);
  auto fetched = get(c, secure_.url("/page", "secure.test"));
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched->body, "/page");
  auto literal = get(c, secure_.url("/literal"));
  ASSERT_TRUE(literal.ok()) << literal.error();
}

TEST_F(Tls, CertificateFaultsFailTheRequest) {
  // Without the CA file the name still matches but the issuer is unknown, so only the trust check
  // can fail.
  HttpClient untrusting = client();
  auto unknown = get(untrusting, secure_.url("/", "secure.test"));
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Get \"" + secure_.url("/", "secure.test") +
                                 "\": tls: failed to verify certificate: x509: certificate "
                                 "signed by unknown authority");

  // Now the issuer is trusted and the name resolves, which leaves the mismatch between wrong.test
  // and the certificate as the only fault.
  HttpClient trusting = client(HttpClient::kTimeout, caFile_);
  auto wrongName = get(trusting, secure_.url("/", "wrong.test"));
  ASSERT_FALSE(wrongName.ok());
  EXPECT_EQ(wrongName.error(), "Get \"" + secure_.url("/", "wrong.test") +
                                   "\": tls: failed to verify certificate: x509: certificate is "
                                   "not valid for wrong.test");
  // Checked after both attempts: verification ends the connection before a request is sent, so the
  // server has counted none.
  EXPECT_EQ(secure_.requestCount(), 0u);
}

TEST_F(Tls, AnHttpServerIsNoHttpsServer) {
  HttpClient c = client(HttpClient::kTimeout, caFile_);
  // Written by hand to put the https scheme in front of the plain server's port.
  const std::string url = "https://plain.test:" + std::to_string(plain_.port()) + "/";
  auto fetched = get(c, url);
  ASSERT_FALSE(fetched.ok());
  // Only the prefix is compared; the handshake detail after it is left open.
  EXPECT_TRUE(fetched.error().starts_with("Get \"" + url + "\": tls: handshake failed: "))
      << fetched.error();
}

TEST_F(Tls, NoRefererFromHttpsToHttp) {
  secure_.route("/down", [this](const FakeRequest&) {
    return FakeResponse::redirect(302, plain_.url("/landing", "plain.test"));
  });
  HttpClient c = client(HttpClient::kTimeout, caFile_);
  auto fetched = get(c, secure_.url("/down", "secure.test"));
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_FALSE(plain_.lastRequest().hasHeader("Referer"));
  // The final URL proves that the redirect was followed, so the missing Referer above belongs to
  // the second hop.
  EXPECT_EQ(fetched->finalUrl, plain_.url("/landing", "plain.test"));
}

}  // namespace
}  // namespace waygate::client
