// A value or an error text: what every operation of the service returns instead of throwing.
#pragma once

#include <cassert>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace waygate {

// An error is a text. Lower layers' errors are wrapped into new texts with a fixed prefix.
struct Error {
  std::string message;
  // For code that must tell failures apart without reading their texts: what made the error, as
  // a code of the error category of the layer that knows (none when it gave none).
  std::error_code code = {};
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T&& value)
      : state_(std::in_place_index<0>, std::move(value)) {}          // NOLINT: implicit by design
  Result(const T& value) : state_(std::in_place_index<0>, value) {}  // NOLINT: implicit
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const {
    assert(!ok());
    return std::get<1>(state_).message;
  }
  const std::error_code& errorCode() const {
    assert(!ok());
    return std::get<1>(state_).code;
  }

 private:
  std::variant<T, Error> state_;
};

// Success without a value.
struct Unit {};
using Status = Result<Unit>;
inline Status success() {
  return Unit{};
}

}  // namespace waygate
