#include "proxy/header_policy.hpp"

#include <algorithm>
#include <array>
#include <boost/container/small_vector.hpp>
#include <span>
#include <string>
#include <utility>

namespace waygate::proxy {
namespace {

constexpr std::array<std::string_view, 7> kHopByHopHeaders = {
    "Connection", "Keep-Alive", "Transfer-Encoding", "TE",
    "Trailer",    "Upgrade",    "Proxy-Connection"};
constexpr std::size_t kLongestHopByHop = std::string_view("Transfer-Encoding").size();

// What every relayed answer says of itself: "no-store", then the CORS set.
constexpr std::array<FieldList::Field, 4> kAnswerFields = {{
    {"Cache-Control", "no-store"},
    {"Access-Control-Allow-Origin", "*"},
    {"Access-Control-Allow-Methods", "GET, POST, PUT, DELETE"},
    {"Access-Control-Allow-Headers", "*"},
}};

std::size_t answerFieldOf(std::string_view name) {
  std::size_t at = 0;
  while (at < kAnswerFields.size() && !equalsIgnoreCase(kAnswerFields[at].name, name)) {
    ++at;
  }
  return at;
}

// Only `text` is folded to lower case, so a needle holding a capital letter would never match.
bool containsIgnoreCase(std::string_view text, std::string_view lowerNeedle) {
  auto found = std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                           [](char a, char b) { return toLowerAscii(a) == b; });
  return found != text.end();
}

}  // namespace

std::string ensureProtocol(std::string target, std::string_view scheme) {
  if (target.starts_with("http://") || target.starts_with("https://")) {
    return target;
  }
  std::string out;
  out.reserve(scheme.size() + 3 + target.size());
  out.append(scheme).append("://").append(target);
  return out;
}

void setNoCacheHeaders(HeaderMap& headers) {
  headers.set(kAnswerFields[0].name, kAnswerFields[0].value);
}

void setCorsHeaders(HeaderMap& headers) {
  for (const auto& field : std::span(kAnswerFields).subspan(1)) {
    headers.set(field.name, field.value);
  }
}

bool isHopByHopHeader(std::string_view name) {
  // Most names are longer than any of them: those need no comparison.
  if (name.size() > kLongestHopByHop) {
    return false;
  }
  return std::any_of(kHopByHopHeaders.begin(), kHopByHopHeaders.end(),
                     [&](std::string_view hop) { return equalsIgnoreCase(hop, name); });
}

bool isHopByHopHeader(std::string_view name, const HeaderMap& message) {
  return isHopByHopHeader(name, message.values("Connection"));
}

bool isHopByHopHeader(std::string_view name, const HeaderMap::Values* connection) {
  if (isHopByHopHeader(name)) {
    return true;
  }
  return connection != nullptr &&
         std::any_of(connection->begin(), connection->end(),
                     [&](std::string_view list) { return listContainsToken(list, name); });
}

void copyResponseHeaders(HeaderMap upstream, HeaderMap& response) {
  const HeaderMap::Values* listed = upstream.values("Connection");
  // Views of the map's texts, which stay where they are while its entries move.
  const HeaderMap::Values connection = listed != nullptr ? *listed : HeaderMap::Values();
  upstream.retain([&](HeaderMap::Entry& entry) {
    entry.values.erase(std::remove(entry.values.begin(), entry.values.end(), std::string_view()),
                       entry.values.end());
    return !isHopByHopHeader(entry.name, &connection);
  });
  if (response.empty()) {
    response = std::move(upstream);
    return;
  }
  for (const HeaderMap::Entry& entry : upstream) {
    response.remove(entry.name);  // the upstream's values replace, in the upstream's order
    response.replace(entry);
  }
}

bool relayAnswerFields(FieldList& fields) {
  if (fields.size() > kRelayedFieldLimit) {
    return false;
  }
  const std::span<const FieldList::Field> upstream(fields.begin(), fields.end());
  // The names Connection lists are hop-by-hop too: listed once here, not read again per name.
  boost::container::small_vector<std::string_view, 4> listed;
  for (const auto& field : upstream) {
    if (equalsIgnoreCase(field.name, "Connection")) {
      everyListElement(field.value, [&](std::string_view token) {
        listed.push_back(token);
        return true;
      });
    }
  }
  const auto hopByHop = [&](std::string_view name) {
    return isHopByHopHeader(name) ||
           std::any_of(listed.begin(), listed.end(),
                       [&](std::string_view token) { return equalsIgnoreCase(token, name); });
  };
  boost::container::small_vector<FieldList::Field, kRelayedFieldLimit + kAnswerFields.size()>
      relayed;
  std::array<bool, kRelayedFieldLimit> grouped{};  // passed on (or over) with an earlier field
  std::array<bool, kAnswerFields.size()> placed{};
  for (std::size_t i = 0; i < upstream.size(); ++i) {
    if (grouped[i]) {
      continue;
    }
    const std::string_view name = upstream[i].name;
    const bool passedOver = hopByHop(name);
    const std::size_t mark = relayed.size();
    for (std::size_t j = i; j < upstream.size(); ++j) {
      if (j > i && (grouped[j] || !equalsIgnoreCase(upstream[j].name, name))) {
        continue;
      }
      grouped[j] = true;
      if (!passedOver && !upstream[j].value.empty()) {
        relayed.push_back({name, upstream[j].value});
      }
    }
    const std::size_t own = answerFieldOf(name);
    if (own < kAnswerFields.size() && relayed.size() > mark) {
      relayed.resize(mark);  // the service's value in place of the upstream's
      relayed.push_back({name, kAnswerFields[own].value});
      placed[own] = true;
    }
  }
  for (std::size_t own = 0; own < kAnswerFields.size(); ++own) {
    if (!placed[own]) {
      relayed.push_back(kAnswerFields[own]);
    }
  }
  fields.rearrange(relayed);
  return true;
}

HeaderMap headerMapOf(const FieldList& fields) {
  HeaderMap map;
  for (const auto& field : fields) {
    map.add(field.name, field.value);
  }
  return map;
}

void removeUpstreamBodyHeaders(HeaderMap& headers) {
  for (std::string_view name :
       {"Content-Length", "Content-Encoding", "ETag", "Content-MD5", "Digest", "Accept-Ranges"}) {
    headers.remove(name);
  }
}

std::string contentCodings(const HeaderMap& headers) {
  std::string list;
  if (const HeaderMap::Values* values = headers.values("Content-Encoding")) {
    for (std::string_view value : *values) {
      list.append(list.empty() ? "" : ", ").append(value);
    }
  }
  return list;
}

// Searching inside the value lets parameters follow the type, as in "application/x-mpegURL;
// charset=utf-8".
bool isPlaylistContentType(std::string_view contentType) {
  return containsIgnoreCase(contentType, "application/vnd.apple.mpegurl") ||
         containsIgnoreCase(contentType, "application/x-mpegurl");
}

}  // namespace waygate::proxy
