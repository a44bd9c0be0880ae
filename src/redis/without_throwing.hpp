// Runs a hook that hiredis (C) calls: nothing may be thrown back into it. What can be thrown in
// those hooks is running out of memory; what waits on the connection then ends with its budget.
#pragma once

namespace waygate::redis {

template <typename Hook>
void withoutThrowing(Hook&& hook) noexcept {
  try {
    hook();
  } catch (...) {  // NOLINT(bugprone-empty-catch): see above
  }
}

}  // namespace waygate::redis
