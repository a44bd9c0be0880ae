// A text that is filled again and again (a head put together, a URL normalized) keeps its storage
// between uses, so that a use costs no allocation; one that a rare large use made grow past a
// bound gives it back.
#pragma once

#include <cstddef>
#include <string>

namespace waygate {

// Empties `text` for its next use: its storage is kept unless it is larger than `bound`. (Not
// `text = std::string()`: libstdc++ keeps the storage of a string that a short one is moved into.)
inline void clearKeeping(std::string& text, std::size_t bound) {
  if (text.capacity() > bound) {
    std::string().swap(text);
  } else {
    text.clear();
  }
}

}  // namespace waygate
