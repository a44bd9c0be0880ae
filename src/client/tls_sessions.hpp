// TLS sessions kept per origin on one loop, so that a new connection to an origin resumes the last
// session instead of a full handshake. OpenSSL hands a session over when the server sends it (with
// TLS 1.3, after the handshake, while the answer is read); the connection's TLS layer carries the
// cache and the origin it belongs to.
#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <string>
#include <unordered_map>

namespace waygate::client {

class TlsSessions {
 public:
  static constexpr std::size_t kCapacity = 1024;

  TlsSessions() = default;
  ~TlsSessions();
  TlsSessions(const TlsSessions&) = delete;
  TlsSessions& operator=(const TlsSessions&) = delete;

  // Makes a context hand new client sessions to the cache of the connection they belong to.
  static void attach(SSL_CTX* context);

  // Prepares a connection's TLS layer for `host` of `origin` ("https://host:port", which must
  // outlive the layer): SNI for a name, the check of the certificate's name or address, and the
  // origin's last session to resume.
  void prepare(SSL* ssl, const std::string& origin, const std::string& host);

  std::size_t size() const { return sessions_.size(); }

 private:
  static int onNewSession(SSL* ssl, SSL_SESSION* session) noexcept;
  void keep(const std::string& origin, SSL_SESSION* session);

  std::unordered_map<std::string, SSL_SESSION*> sessions_;
};

}  // namespace waygate::client
