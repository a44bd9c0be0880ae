/*
 * Binds the acceptor to a port chosen by the system and, for TLS, prepares the server's context
 * with a freshly requested certificate.
 */
#include "fakes/loopback_listener.hpp"

#include "fakes/test_certificates.hpp"

namespace waygate::fakes {

LoopbackListener::LoopbackListener(boost::asio::io_context& context, const Options& options)
    : acceptor_(context, boost::asio::ip::tcp::endpoint(
                             boost::asio::ip::make_address(options.bindAddress), 0)) {
  if (options.tls) {
    namespace ssl = boost::asio::ssl;
    // Set only for TLS: whether this pointer is null decides between plain sessions and
    // handshakes, and between "http" and "https".
    sslContext_ = std::make_unique<ssl::context>(ssl::context::tls_server);
    const auto leaf = TestCertificates::authority().issue(options.certificateNames);
    sslContext_->use_certificate_chain(boost::asio::buffer(leaf.certificatePem));
    sslContext_->use_private_key(boost::asio::buffer(leaf.keyPem), ssl::context::pem);
  }
}

}  // namespace waygate::fakes
