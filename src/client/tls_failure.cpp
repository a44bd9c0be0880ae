/*
 * Words a handshake failure by looking at OpenSSL's certificate verdict first and at the error
 * code second, because the code alone does not say what was wrong with the certificate.
 */
#include "client/tls_failure.hpp"

#include <fmt/format.h>
#include <openssl/x509_vfy.h>

namespace waygate::client {
namespace {

// Folds related OpenSSL results into one text each; the rest keep OpenSSL's own wording.
std::string certificateProblem(long verifyResult, std::string_view host) {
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
      return fmt::format("x509: {}", X509_verify_cert_error_string(verifyResult));
  }
}

}  // namespace

std::string tlsFailure(SSL* ssl, const boost::system::error_code& ec, std::string_view host) {
  // A null `ssl` counts as X509_V_OK. OpenSSL also reports that value when no certificate arrived,
  // so a connection reset early falls through to the text of `ec`.
  const long verifyResult = ssl != nullptr ? SSL_get_verify_result(ssl) : X509_V_OK;
  if (verifyResult != X509_V_OK) {
    return "tls: failed to verify certificate: " + certificateProblem(verifyResult, host);
  }
  return "tls: handshake failed: " + ec.message();
}

}  // namespace waygate::client
