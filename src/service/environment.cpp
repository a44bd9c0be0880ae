#include "service/environment.hpp"

#include <cstdlib>

#include "service/metrics_address_variable.hpp"
#include "service/mode_variable.hpp"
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
  const Status read[] = {
      readSearchCacheVariables(lookup(kSearchCacheTtlVariable), lookup(kRedisUrlVariable), config),
      readMetricsAddressVariable(lookup(kMetricsAddressVariable), config),
      readPlaylistPrefixVariable(lookup(kPlaylistPrefixVariable), config),
      readTargetAllowVariable(lookup(kTargetAllowVariable), config),
  };
  for (const Status& status : read) {
    if (!status) {
      return Error{status.error()};
    }
  }
  return config;
}

const char* processEnvironment(const char* name) {
  return std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read before any thread starts
}

}  // namespace waygate::service
