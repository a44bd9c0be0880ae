// The environment variable that opens networks to the web proxy:
//   WAYGATE_TARGET_ALLOW  networks the web proxy may reach besides publicly routable addresses,
//                         comma-separated CIDR prefixes ("192.168.1.0/24", "127.0.0.0/8,::1/128"),
//                         or "all" for every address; unset or empty: public addresses only
#pragma once

#include "base/result.hpp"
#include "service/config.hpp"

namespace waygate::service {

inline constexpr const char* kTargetAllowVariable = "WAYGATE_TARGET_ALLOW";

// Reads the variable's value (null when unset) into `config`. Spaces around each network are
// ignored; an empty entry, a network that does not parse, or "all" beside networks is an error
// naming the variable, the value and the entry.
Status readTargetAllowVariable(const char* value, Config& config);

}  // namespace waygate::service
