/*
 * Builds the one-line cause of a failed transfer from the facts collected in the struct. A proxy's
 * refusal is looked at first, then the libcurl code picks the wording, with errno, the certificate
 * result or libcurl's own text filling in the details.
 */
#include "client/curl_failure.hpp"

#include <fmt/format.h>
#include <openssl/x509_vfy.h>

#include <boost/beast/http/status.hpp>
#include <cctype>
#include <cstring>

namespace waygate::client {
namespace {

// strerror's text with a lower-case first letter: "connection refused".
std::string errnoText(long number) {
  char buffer[256] = {};
  // This strerror_r returns the text's address, which need not be `buffer`, so the result is read
  // and not the array.
  std::string text = strerror_r(static_cast<int>(number), buffer, sizeof buffer);
  if (!text.empty()) {
    // The cast to unsigned char matters: tolower is undefined for negative values other than EOF.
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

std::string certificateProblem(long verifyResult, const std::string& host,
                               const std::string& detail) {
  // libcurl checks the name itself once the chain is verified, and says so only in its text.
  if (detail.find("target host name") != std::string::npos) {
    return fmt::format("x509: certificate is not valid for {}", host);
  }
  switch (verifyResult) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return fmt::format("x509: certificate is not valid for {}", host);
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return "x509: certificate signed by unknown authority";
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "x509: certificate has expired or is not yet valid";
    default:
      return "x509: " + detail;
  }
}

}  // namespace

std::string CurlFailure::cause() const {
  // 0 means there was no CONNECT and 200 that the tunnel opened; a 407 gives "Proxy Authentication
  // Required", whatever `code` says.
  if (connectCode != 0 && connectCode != 200) {
    // The proxy refused the tunnel: its reason phrase is the error.
    return std::string(
        boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(connectCode)));
  }
  // The error buffer is more specific than the code's fixed text, but it can be empty.
  std::string text = detail.empty() ? curl_easy_strerror(code) : detail;
  const std::string proxyPrefix = viaProxy ? "proxyconnect tcp: " : "";
  switch (code) {
    case CURLE_COULDNT_CONNECT:
      // Through a proxy, with errno ECONNREFUSED, this reads "proxyconnect tcp: dial tcp ip:port:
      // connect: connection refused".
      return fmt::format("{}dial tcp {}: connect: {}", proxyPrefix, dialAddress,
                         osErrno != 0 ? errnoText(osErrno) : text);
    case CURLE_PROXY:
      return "proxyconnect tcp: " + text;
    case CURLE_OPERATION_TIMEDOUT:
      return proxyPrefix + "i/o timeout";
    case CURLE_PEER_FAILED_VERIFICATION:
      return fmt::format("{}tls: failed to verify certificate: {}",
                         proxyTls ? "proxyconnect tcp: " : "",
                         certificateProblem(verifyResult, host, text));
    case CURLE_SSL_CONNECT_ERROR:
      return "tls: handshake failed: " + text;
    case CURLE_GOT_NOTHING:
      return "EOF";
    case CURLE_PARTIAL_FILE:
      return "unexpected EOF";
    case CURLE_RECV_ERROR:
      // An errno of 0 means that no system error was recorded, so libcurl's text stands in.
      return "read: " + (osErrno != 0 ? errnoText(osErrno) : text);
    case CURLE_SEND_ERROR:
      return "write: " + (osErrno != 0 ? errnoText(osErrno) : text);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "malformed HTTP response: " + text;
    default:
      return text;
  }
}

}  // namespace waygate::client
