// What an asynchronous handler that may run after its object is gone holds instead of `this`: a
// shared pointer to the object's address, which turns null when the object goes.
#pragma once

#include <memory>

namespace waygate {

template <typename T>
class LifeGuard {
 public:
  explicit LifeGuard(T* object) : self_(std::make_shared<T*>(object)) {}
  ~LifeGuard() { *self_ = nullptr; }
  LifeGuard(const LifeGuard&) = delete;
  LifeGuard& operator=(const LifeGuard&) = delete;

  // For the handler to keep: the object while it lives, null after.
  const std::shared_ptr<T*>& handle() const { return self_; }

 private:
  std::shared_ptr<T*> self_;
};

}  // namespace waygate
