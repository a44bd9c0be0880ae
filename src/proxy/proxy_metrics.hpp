// The web proxy's metrics: body bytes of upstream answers, as read from upstreams and as sent on
// to clients (they differ for playlists, which are decoded and rewritten on the way).
#pragma once

#include <cstddef>

namespace waygate::proxy {

// waygate_proxy_received_bytes_total: body bytes read from upstream answers.
void countReceivedBytes(std::size_t bytes);
// waygate_proxy_sent_bytes_total: body bytes of upstream answers sent to clients.
void countSentBytes(std::size_t bytes);

}  // namespace waygate::proxy
