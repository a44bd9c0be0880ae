/*
 * Builds the context in one pass: trust, verification, protocol floor, then the session callback.
 */
#include "client/tls_context.hpp"

#include <openssl/ssl.h>

#include "base/logger.hpp"
#include "client/tls_sessions.hpp"

namespace waygate::client {

std::shared_ptr<boost::asio::ssl::context> makeTlsContext(const std::string& caFile) {
  auto context = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
  boost::system::error_code ec;
  context->set_default_verify_paths(ec);
  // A loaded file adds to the default roots and does not replace them.
  if (!caFile.empty()) {
    context->load_verify_file(caFile, ec);
    if (ec) {
      logLine("无法读取 CA 证书文件 {}，只信任系统证书", caFile);
    }
  }
  context->set_verify_mode(boost::asio::ssl::verify_peer, ec);
  // `context` still owns this pointer; the calls below only configure it.
  SSL_CTX* native = context->native_handle();
  SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
  TlsSessions::attach(native);
  return context;
}

}  // namespace waygate::client
