#include "client/tls_sessions.hpp"

#include <openssl/x509v3.h>

#include "base/ip_network.hpp"

namespace waygate::client {
namespace {

// The indexes of the cache and of the origin in a TLS layer's application data.
int cacheIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

int originIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

}  // namespace

TlsSessions::~TlsSessions() {
  for (auto& [origin, session] : sessions_) {
    SSL_SESSION_free(session);
  }
}

void TlsSessions::attach(SSL_CTX* context) {
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(context, &TlsSessions::onNewSession);
}

void TlsSessions::prepare(SSL* ssl, const std::string& origin, const std::string& host) {
  if (isIpLiteral(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
  } else {
    SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
             const_cast<char*>(host.c_str()));  // NOLINT: OpenSSL's C interface
    SSL_set1_host(ssl, host.c_str());
  }
  SSL_set_ex_data(ssl, cacheIndex(), this);
  SSL_set_ex_data(ssl, originIndex(), const_cast<std::string*>(&origin));  // NOLINT: C interface
  if (auto found = sessions_.find(origin); found != sessions_.end()) {
    SSL_set_session(ssl, found->second);
  }
}

int TlsSessions::onNewSession(SSL* ssl, SSL_SESSION* session) noexcept {
  auto* cache = static_cast<TlsSessions*>(SSL_get_ex_data(ssl, cacheIndex()));
  const auto* origin = static_cast<const std::string*>(SSL_get_ex_data(ssl, originIndex()));
  if (cache == nullptr || origin == nullptr) {
    return 0;
  }
  // A copy: OpenSSL marks the session it handed over as not resumable when its connection ends
  // without a TLS close, which is how most HTTP servers end one.
  SSL_SESSION* copy = SSL_SESSION_dup(session);
  if (copy == nullptr) {
    return 0;
  }
  try {
    cache->keep(*origin, copy);
  } catch (...) {
    SSL_SESSION_free(copy);  // out of memory: the session is simply not kept
  }
  return 0;
}

void TlsSessions::keep(const std::string& origin, SSL_SESSION* session) {
  auto found = sessions_.find(origin);
  if (found != sessions_.end()) {
    SSL_SESSION_free(found->second);
    found->second = session;
    return;
  }
  if (sessions_.size() >= kCapacity) {
    SSL_SESSION_free(sessions_.begin()->second);
    sessions_.erase(sessions_.begin());
  }
  sessions_.emplace(origin, session);
}

}  // namespace waygate::client
