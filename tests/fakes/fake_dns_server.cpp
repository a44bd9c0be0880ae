#include "fakes/fake_dns_server.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cctype>
#include <cstdint>
#include <optional>

namespace waygate::fakes {

namespace asio = boost::asio;
using asio::ip::udp;

namespace {

constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypeAAAA = 28;
constexpr std::size_t kHeaderSize = 12;

struct Question {
  std::string name;  // lower case, no trailing dot
  std::uint16_t type = 0;
  std::size_t end = 0;  // offset just past the question
};

std::uint16_t read16(std::string_view data, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(data[at]) << 8) |
                                    static_cast<unsigned char>(data[at + 1]));
}

void write16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value & 0xff));
}

std::optional<Question> parseQuestion(std::string_view query) {
  if (query.size() < kHeaderSize || read16(query, 4) == 0) {
    return std::nullopt;
  }
  Question question;
  std::size_t at = kHeaderSize;
  while (at < query.size() && query[at] != 0) {
    const auto length = static_cast<unsigned char>(query[at]);
    if (length > 63 || at + 1 + length > query.size()) {
      return std::nullopt;
    }
    if (!question.name.empty()) {
      question.name.push_back('.');
    }
    for (char c : query.substr(at + 1, length)) {
      question.name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    at += 1 + length;
  }
  if (at + 5 > query.size()) {
    return std::nullopt;
  }
  question.type = read16(query, at + 1);
  question.end = at + 5;
  return question;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The head of an answer: the query's id, "response, recursion available", its RD bit, one
// question copied, `answers` answer records.
std::string answerHead(std::string_view query, const Question& question, int rcode,
                       std::uint16_t answers) {
  std::string out(query.substr(0, 2));
  const auto rd = static_cast<std::uint16_t>(read16(query, 2) & 0x0100);
  write16(out, static_cast<std::uint16_t>(0x8080 | rd | rcode));
  write16(out, 1);
  write16(out, answers);
  write16(out, 0);
  write16(out, 0);
  out.append(query.substr(kHeaderSize, question.end - kHeaderSize));
  return out;
}

}  // namespace

FakeDnsServer::FakeDnsServer()
    : socket_(loop_.context(), udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  asio::co_spawn(loop_.context(), serve(), asio::detached);
}

FakeDnsServer::~FakeDnsServer() {
  loop_.stop();
}

std::string FakeDnsServer::address() const {
  return "127.0.0.1:" + std::to_string(socket_.local_endpoint().port());
}

void FakeDnsServer::setAddresses(const std::string& name, std::vector<std::string> addresses) {
  std::lock_guard lock(mu_);
  names_[lower(name)] = std::move(addresses);
}

void FakeDnsServer::setMode(Mode mode) {
  std::lock_guard lock(mu_);
  mode_ = mode;
}

int FakeDnsServer::queries(const std::string& name) const {
  std::lock_guard lock(mu_);
  auto it = queries_.find(lower(name));
  return it == queries_.end() ? 0 : it->second;
}

int FakeDnsServer::totalQueries() const {
  std::lock_guard lock(mu_);
  int total = 0;
  for (const auto& [name, count] : queries_) {
    total += count;
  }
  return total;
}

asio::awaitable<void> FakeDnsServer::serve() {
  std::array<char, 4096> buffer{};
  while (true) {
    udp::endpoint peer;
    auto [ec, size] = co_await socket_.async_receive_from(asio::buffer(buffer), peer,
                                                          asio::as_tuple(asio::use_awaitable));
    if (ec == asio::error::operation_aborted) {
      co_return;
    }
    if (ec) {
      continue;
    }
    std::string answer = reply(std::string_view(buffer.data(), size));
    if (!answer.empty()) {
      co_await socket_.async_send_to(asio::buffer(answer), peer,
                                     asio::as_tuple(asio::use_awaitable));
    }
  }
}

std::string FakeDnsServer::reply(std::string_view query) {
  auto question = parseQuestion(query);
  if (!question) {
    return {};
  }
  std::lock_guard lock(mu_);
  ++queries_[question->name];
  if (mode_ == Mode::silent) {
    return {};
  }
  if (mode_ == Mode::garbage) {
    return answerHead(query, *question, 0, 1) + "\xc0\x0c\xff";
  }
  auto known = names_.find(question->name);
  if (known == names_.end()) {
    return answerHead(query, *question, 3, 0);
  }
  std::string records;
  std::uint16_t count = 0;
  for (const std::string& text : known->second) {
    std::array<unsigned char, 16> address{};
    const bool v4 = inet_pton(AF_INET, text.c_str(), address.data()) == 1;
    if (!v4 && inet_pton(AF_INET6, text.c_str(), address.data()) != 1) {
      continue;
    }
    if ((v4 ? kTypeA : kTypeAAAA) != question->type) {
      continue;
    }
    write16(records, 0xc00c);  // the name: a pointer to the question's
    write16(records, question->type);
    write16(records, 1);  // class IN
    write16(records, 0);  // TTL, high half
    write16(records, 300);
    write16(records, v4 ? 4 : 16);
    records.append(reinterpret_cast<const char*>(address.data()), v4 ? 4 : 16);  // NOLINT
    ++count;
  }
  return answerHead(query, *question, 0, count) + records;
}

}  // namespace waygate::fakes
