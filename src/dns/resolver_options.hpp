// The retry settings of the machine's resolver configuration ("options timeout:n attempts:n" in
// resolv.conf), with the usual defaults of 5 seconds and 2 attempts.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace waygate::dns {

struct ResolverOptions {
  std::chrono::milliseconds timeout{5000};
  int attempts = 2;

  // Reads the options lines of resolv.conf text; later values win, values below 1 count as 1.
  static ResolverOptions parse(std::string_view resolvConf);
  // The same from a file; a missing file gives the defaults.
  static ResolverOptions load(const std::string& path);

  bool operator==(const ResolverOptions&) const = default;
};

}  // namespace waygate::dns
