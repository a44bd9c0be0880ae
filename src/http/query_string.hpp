// Reading parameters out of a raw query string ("keyword=a+b&channelUsername=x,y").
#pragma once

#include <string>
#include <string_view>

namespace waygate::http {

// The first value of `key`, decoded ("+" as blank, %XX as the byte), or an empty text when the
// key is absent. Pairs are separated by "&"; a pair holding ";" or a malformed escape is skipped,
// as a form reader skips what it cannot read.
std::string firstQueryValue(std::string_view rawQuery, std::string_view key);

}  // namespace waygate::http
