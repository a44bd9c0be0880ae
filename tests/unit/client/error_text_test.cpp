#include "client/error_text.hpp"

#include <gtest/gtest.h>

#include "client/curl_failure.hpp"

namespace waygate::client {
namespace {

TEST(ErrorText, MethodWordUrlInQuotesAndCause) {
  EXPECT_EQ(requestError("GET", "http://a.test/", "EOF"), "Get \"http://a.test/\": EOF");
  EXPECT_EQ(requestError("pOsT", "http://a.test/\"q\"", "x"),
            "Post \"http://a.test/\\\"q\\\"\": x");
  EXPECT_EQ(methodWord(""), "Get");
  EXPECT_EQ(methodWord("PROPFIND"), "Propfind");
}

struct FailureCase {
  const char* name;
  CurlFailure failure;
  const char* cause;

  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

CurlFailure failure(CURLcode code, std::string detail = "", long osErrno = 0) {
  CurlFailure f;
  f.code = code;
  f.detail = std::move(detail);
  f.osErrno = osErrno;
  f.dialAddress = "127.0.0.2:8080";
  f.host = "secure.test";
  return f;
}

CurlFailure withProxy(CurlFailure f) {
  f.viaProxy = true;
  return f;
}

CurlFailure withVerify(CurlFailure f, long result) {
  f.verifyResult = result;
  return f;
}

CurlFailure withProxyTls(CurlFailure f, long result) {
  f.viaProxy = true;
  f.proxyTls = true;
  f.verifyResult = result;
  return f;
}

CurlFailure withConnectCode(CurlFailure f, long code) {
  f.connectCode = code;
  return f;
}

class CurlFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(CurlFailures, ReadLikeGoErrors) {
  EXPECT_EQ(GetParam().failure.cause(), GetParam().cause);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CurlFailures,
    testing::Values(
        FailureCase{"Refused", failure(CURLE_COULDNT_CONNECT, "Failed to connect", ECONNREFUSED),
                    "dial tcp 127.0.0.2:8080: connect: connection refused"},
        FailureCase{"ProxyRefused",
                    withProxy(failure(CURLE_COULDNT_CONNECT, "Failed", ECONNREFUSED)),
                    "proxyconnect tcp: dial tcp 127.0.0.2:8080: connect: connection refused"},
        FailureCase{
            "TunnelRefused",
            withConnectCode(withProxy(failure(CURLE_RECV_ERROR, "CONNECT tunnel failed")), 403),
            "Forbidden"},
        FailureCase{"SocksRejected", withProxy(failure(CURLE_PROXY, "User was rejected")),
                    "proxyconnect tcp: User was rejected"},
        FailureCase{"UnknownAuthority", withVerify(failure(CURLE_PEER_FAILED_VERIFICATION), 20),
                    "tls: failed to verify certificate: x509: certificate signed by unknown "
                    "authority"},
        FailureCase{"Expired", withVerify(failure(CURLE_PEER_FAILED_VERIFICATION), 10),
                    "tls: failed to verify certificate: x509: certificate has expired or is not "
                    "yet valid"},
        FailureCase{"WrongName",
                    withVerify(failure(CURLE_PEER_FAILED_VERIFICATION,
                                       "SSL: no alternative certificate subject name matches "
                                       "target host name 'secure.test'"),
                               1),
                    "tls: failed to verify certificate: x509: certificate is not valid for "
                    "secure.test"},
        FailureCase{"NotTls", failure(CURLE_SSL_CONNECT_ERROR, "wrong version number"),
                    "tls: handshake failed: wrong version number"},
        FailureCase{"ProxyCertificate", withProxyTls(failure(CURLE_PEER_FAILED_VERIFICATION), 19),
                    "proxyconnect tcp: tls: failed to verify certificate: x509: certificate "
                    "signed by unknown authority"},
        FailureCase{"ClosedWithoutAnswer", failure(CURLE_GOT_NOTHING), "EOF"},
        FailureCase{"ShortBody", failure(CURLE_PARTIAL_FILE, "transfer closed"), "unexpected EOF"},
        FailureCase{"Reset", failure(CURLE_RECV_ERROR, "Recv failure", ECONNRESET),
                    "read: connection reset by peer"},
        FailureCase{"Garbage", failure(CURLE_WEIRD_SERVER_REPLY, "Unsupported HTTP version"),
                    "malformed HTTP response: Unsupported HTTP version"},
        FailureCase{"Other", failure(CURLE_TOO_MANY_REDIRECTS),
                    "Number of redirects hit maximum amount"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace waygate::client
