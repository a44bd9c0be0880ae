// The service's environment variables, read together into the configuration:
//   WAYGATE_MODE                 debug (the default) or release (mode_variable.hpp)
//   WAYGATE_SEARCH_CACHE_TTL,
//   WAYGATE_REDIS_URL            the channel page cache (search_cache_variables.hpp)
//   WAYGATE_METRICS_ADDRESS      the metrics listener (metrics_address_variable.hpp)
//   WAYGATE_PLAYLIST_PREFIX      the rewritten playlists' prefix (playlist_prefix_variable.hpp)
//   WAYGATE_TARGET_ALLOW         the web proxy's extra networks (target_allow_variable.hpp)
#pragma once

#include <functional>

#include "base/result.hpp"
#include "service/config.hpp"

namespace waygate::service {

// A variable's value by its name; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// `config` with every variable read into it, in the order above. The first value that does not
// parse is the error, which names its variable.
Result<Config> readEnvironment(Config config, const EnvironmentLookup& lookup);

// The process's own environment. Only for use before any thread starts.
const char* processEnvironment(const char* name);

}  // namespace waygate::service
