// One channel's search page as read: every distinct share link on it, newest message first, with
// the title and picture of the message it came from, and the number of messages on the page. It
// does not depend on the picture switch, so every search for the same page can share one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace waygate::search {

struct PageEntry {
  std::string link;
  std::string picture;  // " " when the message has none
  std::string title;

  bool operator==(const PageEntry&) const = default;
};

struct ChannelPage {
  std::size_t messageCount = 0;
  std::vector<PageEntry> entries;

  bool operator==(const ChannelPage&) const = default;

  // About what the page holds in memory, for bounding a cache of pages.
  std::size_t memoryBytes() const {
    std::size_t bytes = sizeof(ChannelPage) + entries.capacity() * sizeof(PageEntry);
    for (const PageEntry& entry : entries) {
      bytes += entry.link.capacity() + entry.picture.capacity() + entry.title.capacity();
    }
    return bytes;
  }
};

}  // namespace waygate::search
