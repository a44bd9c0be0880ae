// Whole writes to the process's standard streams: a text handed over in one call never
// interleaves with another thread's.
#pragma once

#include <string_view>

namespace waygate {

void writeWhole(int fd, std::string_view text);

}  // namespace waygate
