// Whole writes to the process's standard streams: a text of at most PIPE_BUF bytes (every log
// line but a rare giant) goes out in one write, which no other thread's write can split; a longer
// text is written under a lock, so that two long ones never interleave.
#pragma once

#include <string_view>

namespace waygate {

void writeWhole(int fd, std::string_view text);

}  // namespace waygate
