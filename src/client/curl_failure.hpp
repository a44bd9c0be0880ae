// Turns how a libcurl transfer failed into the cause a caller can act on, in the words a Go
// client uses: "dial tcp 127.0.0.1:80: connect: connection refused", "tls: failed to verify
// certificate: x509: certificate signed by unknown authority", "unexpected EOF", ...
#pragma once

#include <curl/curl.h>

#include <string>

namespace waygate::client {

struct CurlFailure {
  CURLcode code = CURLE_OK;
  long osErrno = 0;
  long connectCode = 0;   // the proxy's answer to CONNECT, 0 when there was none
  long verifyResult = 0;  // OpenSSL's certificate verification result
  bool proxyTls = false;  // the proxy's own certificate failed (an https proxy)
  std::string detail;     // libcurl's error buffer
  bool viaProxy = false;
  std::string dialAddress;  // "ip:port" the connection went to (the proxy's, with a proxy)
  std::string host;         // the host whose certificate was checked, for name errors

  std::string cause() const;
};

}  // namespace waygate::client
