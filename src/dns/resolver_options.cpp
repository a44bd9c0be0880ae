/*
 * Turns resolv.conf text into retry settings. load hands the whole file to parse, which splits it
 * into lines and words and passes the words of options lines to readNumber; other words leave the
 * settings as they were.
 */
#include "dns/resolver_options.hpp"

#include <charconv>
#include <fstream>
#include <sstream>

namespace waygate::dns {
namespace {

// "timeout:3" -> 3 for the prefix "timeout:"; nothing when the token is another option.
bool readNumber(std::string_view token, std::string_view prefix, int& out) {
  if (!token.starts_with(prefix)) {
    return false;
  }
  token.remove_prefix(prefix.size());
  int value = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  // The number must fill the rest of the word: "timeout:3x", "timeout:" and a value too large for
  // int are all passed over.
  if (ec != std::errc() || end != token.data() + token.size()) {
    return false;
  }
  out = value < 1 ? 1 : value;
  return true;
}

}  // namespace

ResolverOptions ResolverOptions::parse(std::string_view resolvConf) {
  ResolverOptions options;
  std::istringstream lines{std::string(resolvConf)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    if (!(words >> word) || word != "options") {
      continue;
    }
    while (words >> word) {
      int value = 0;
      if (readNumber(word, "timeout:", value)) {
        options.timeout = std::chrono::seconds(value);
      } else if (readNumber(word, "attempts:", value)) {
        options.attempts = value;
      }
    }
  }
  return options;
}

ResolverOptions ResolverOptions::load(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  // An unopened file yields no characters, so parse sees empty text.
  text << file.rdbuf();
  return parse(text.str());
}

}  // namespace waygate::dns
