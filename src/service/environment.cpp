#include "service/environment.hpp"

#include <cstdlib>

#include "service/metrics_address_variable.hpp"
#include "service/mode_variable.hpp"
#include "service/pin_workers_variable.hpp"
#include "service/playlist_prefix_variable.hpp"
#include "service/search_cache_variables.hpp"
#include "service/target_allow_variable.hpp"

namespace waygate::service {

Result<Config> readEnvironment(Config config, const EnvironmentLookup& lookup) {
  auto mode = parseMode(lookup(kModeVariable));
  if (!mode) {
    return Error{mode.error()};
  }
  config.mode = *mode;
  if (Status read = readSearchCacheVariables(lookup(kSearchCacheTtlVariable),
                                             lookup(kRedisUrlVariable), config);
      !read) {
    return Error{read.error()};
  }
  if (Status read = readMetricsAddressVariable(lookup(kMetricsAddressVariable), config); !read) {
    return Error{read.error()};
  }
  if (Status read = readPlaylistPrefixVariable(lookup(kPlaylistPrefixVariable), config); !read) {
    return Error{read.error()};
  }
  if (Status read = readTargetAllowVariable(lookup(kTargetAllowVariable), config); !read) {
    return Error{read.error()};
  }
  if (Status read = readPinWorkersVariable(lookup(kPinWorkersVariable), config); !read) {
    return Error{read.error()};
  }
  return config;
}

const char* processEnvironment(const char* name) {
  return std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read before any thread starts
}

}  // namespace waygate::service
