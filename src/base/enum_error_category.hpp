// The error category of an enum of error codes: the category's name and a text per code. Each
// enum's file keeps its texts in a function and its category in a static of this type.
#pragma once

#include <string>
#include <system_error>

namespace waygate {

template <typename Code>
class EnumErrorCategory final : public std::error_category {
 public:
  using Describe = const char* (*)(Code code);

  EnumErrorCategory(const char* name, Describe describe) : name_(name), describe_(describe) {}

  const char* name() const noexcept override { return name_; }
  std::string message(int value) const override { return describe_(static_cast<Code>(value)); }

 private:
  const char* name_;
  Describe describe_;
};

}  // namespace waygate
