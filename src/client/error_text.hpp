// The texts of failed requests, in the form callers log and show: the method word with only its
// first letter upper case, the URL in double quotes, ": ", then the cause.
#pragma once

#include <string>
#include <string_view>

namespace waygate::client {

// "Get" for GET (and for an empty method), "Post" for POST.
std::string methodWord(std::string_view method);

// Get "http://example.org/": cause
std::string requestError(std::string_view method, std::string_view url, std::string_view cause);

inline constexpr std::string_view kHeadTimeout =
    "context deadline exceeded (Client.Timeout exceeded while awaiting headers)";
inline constexpr std::string_view kBodyTimeout =
    "context deadline exceeded (Client.Timeout or context cancellation while reading body)";
inline constexpr std::string_view kTooManyRedirects = "stopped after 10 redirects";
inline constexpr std::string_view kUpgradeRefused =
    "unexpected 101 Switching Protocols: upgrades are not relayed";

}  // namespace waygate::client
